// A minimal VST3 host for Windows that loads the MurmelioDemo module, drives it
// the way a DAW does (factory, component, controller, buses, processing, state,
// editor) and checks what it answers. Built with mingw-w64 and run under Wine.
//
// Usage: VST3TestHost.exe <bundle.vst3 | module.vst3 file> [--expect-signal]
// Prints one line per check and closes with "N passed, N failed, N skipped".
// Exit code 0 only when nothing failed; a crash inside the module is caught
// by the unhandled-exception filter and ends the run with exit code 3.

#include <windows.h>

// The interface identifiers are defined once, here.
#define INIT_CLASS_IID
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#undef INIT_CLASS_IID

#include "Checks.h"
#include "Session.h"

#include <cstdio>
#include <string>

namespace
{
std::wstring toWide (const std::string& s)
{
    std::wstring out (s.size() + 1, L'\0');
    const auto n = MultiByteToWideChar (CP_UTF8, 0, s.c_str(), -1, out.data(), (int) out.size());
    out.resize (n > 0 ? (size_t) n - 1 : 0);
    return out;
}

// A bundle directory or the module file itself.
std::string modulePath (const std::string& given)
{
    const auto attributes = GetFileAttributesW (toWide (given).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || ! (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return given;
    auto name = given;
    while (! name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    const auto slash = name.find_last_of ("/\\");
    return name + "\\Contents\\x86_64-win\\" + (slash == std::string::npos ? name : name.substr (slash + 1));
}
} // namespace

int main (int argc, char** argv)
{
    failOnUnhandledExceptions();
    std::setvbuf (stdout, nullptr, _IOLBF, 4096);

    if (argc < 2)
    {
        std::printf ("usage: VST3TestHost <bundle.vst3> [--expect-signal]\n");
        return 2;
    }
    const auto path = modulePath (argv[1]);
    const bool expectSignal = argc > 2 && std::string (argv[2]) == "--expect-signal";

    OleInitialize (nullptr);

    const auto module = LoadLibraryW (toWide (path).c_str());
    if (check (module != nullptr, "module loads: " + path))
    {
        using InitFn = bool (PLUGIN_API*)();
        using FactoryFn = IPluginFactory* (PLUGIN_API*)();
        const auto initDll = reinterpret_cast<InitFn> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
        const auto exitDll = reinterpret_cast<InitFn> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
        const auto getFactory = reinterpret_cast<FactoryFn> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));

        if (check (initDll != nullptr && exitDll != nullptr && getFactory != nullptr, "module exports InitDll, ExitDll, GetPluginFactory"))
        {
            check (initDll(), "InitDll");
            if (auto* factory = getFactory(); check (factory != nullptr, "GetPluginFactory"))
            {
                runSession (factory, expectSignal);
                factory->release();
            }
            check (exitDll(), "ExitDll");
        }
        FreeLibrary (module);
    }

    OleUninitialize();
    summary();
    return failures() == 0 ? 0 : 1;
}
