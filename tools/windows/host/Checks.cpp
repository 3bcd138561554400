#include "Checks.h"

#include <windows.h>

#include <cstdio>

namespace
{
int passed = 0, failed = 0, skipped = 0;
} // namespace

bool check (bool ok, const std::string& what)
{
    std::printf ("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush (stdout);
    (ok ? passed : failed)++;
    return ok;
}

void skip (const std::string& what)
{
    std::printf ("skip %s\n", what.c_str());
    std::fflush (stdout);
    skipped++;
}

void summary()
{
    std::printf ("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    std::fflush (stdout);
}

int failures() { return failed; }

// A fault inside the module must fail the run, not vanish into Wine's crash
// handling (which, in some prefixes, lets the process exit with 0).
namespace
{
LONG WINAPI onUnhandledException (EXCEPTION_POINTERS* info)
{
    const auto* record = info != nullptr ? info->ExceptionRecord : nullptr;
    std::printf ("FAIL unhandled exception 0x%08lx at %p\n",
                 record != nullptr ? (unsigned long) record->ExceptionCode : 0ul,
                 record != nullptr ? record->ExceptionAddress : nullptr);
    failed++;
    summary();
    TerminateProcess (GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

void failOnUnhandledExceptions()
{
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter (onUnhandledException);
}
