#pragma once

#include "tests/support/HostRender.h"
#include "tests/support/HostRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Shared by the end-to-end tests: where they write their files, how a failed host run reads,
// and a render through the built bundle.

/** A path in the end-to-end tests' own work folder, which is created on first use: the build's,
    or MURMELIO_E2E_WORK_DIR where a second registration of the tests names its own, so that
    both can run at once. */
inline std::string workPath (const std::string& name)
{
    const char* own = std::getenv ("MURMELIO_E2E_WORK_DIR");
    const std::filesystem::path dir (own != nullptr ? own : MURMELIO_TEST_WORK_DIR);
    std::filesystem::create_directories (dir);
    return (dir / name).string();
}

/** A host run as a failure message: exit code, the start of stdout, and stderr. */
inline std::string describe (const HostRun& run)
{
    return "exit " + std::to_string (run.exitCode) + "\nstdout:\n" + run.out.substr (0, 4000) + "\nstderr:\n" + run.err;
}

/** Renders through the bundle in murmelio_host: `options` follow "render BUNDLE", and the output
    goes to the work file `name`-out.wav. A failed run, or one that produced a non-finite sample,
    fails the test; without output the render holds ten seconds of silence, so the measurements
    that follow fail rather than read past the end. */
inline HostRender renderThroughBundle (const std::string& name, const std::vector<std::string>& options)
{
    const auto output = workPath (name + "-out.wav");
    std::filesystem::remove (output);
    std::vector<std::string> arguments = { "render", MURMELIO_BUNDLE, "--out", output };
    arguments.insert (arguments.end(), options.begin(), options.end());

    auto r = renderWithHost (MURMELIO_HOST_EXE, arguments, output);
    EXPECT_EQ (r.run.exitCode, 0) << describe (r.run);
    EXPECT_EQ (r.run.value ("non-finite-samples"), "0") << name;
    if (r.out.empty())
    {
        ADD_FAILURE() << name << ": no output: " << r.error;
        r.sampleRate = 48000;
        r.out.assign (480000, 0.0f);
    }
    return r;
}
