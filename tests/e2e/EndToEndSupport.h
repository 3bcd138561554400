#pragma once

#include "tests/support/HostRunner.h"

#include <filesystem>
#include <string>

// Shared by the end-to-end tests: where they write their files, and how a failed host run reads.

/** A path in the end-to-end tests' own work folder, which is created on first use. */
inline std::string workPath (const std::string& name)
{
    const std::filesystem::path dir (MURMELIO_TEST_WORK_DIR);
    std::filesystem::create_directories (dir);
    return (dir / name).string();
}

/** A host run as a failure message: exit code, the start of stdout, and stderr. */
inline std::string describe (const HostRun& run)
{
    return "exit " + std::to_string (run.exitCode) + "\nstdout:\n" + run.out.substr (0, 4000) + "\nstderr:\n" + run.err;
}
