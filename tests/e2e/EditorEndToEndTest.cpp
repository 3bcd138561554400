#include "tests/e2e/EndToEndSupport.h"
#include "tests/support/HostRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The built bundle's window, opened by murmelio_host in a real top-level window on the
// X server the tests run under, as a DAW opens it.

namespace
{
HostRun openEditor (std::vector<std::string> options)
{
    options.insert (options.begin(), { "editor", MURMELIO_BUNDLE });
    return runProgram (MURMELIO_HOST_EXE, options);
}

std::vector<int> numbers (const std::string& text)
{
    std::vector<int> found;
    int value = 0;
    bool inNumber = false;
    for (const char c : text + " ")
    {
        if (c >= '0' && c <= '9')
        {
            value = value * 10 + (c - '0');
            inNumber = true;
        }
        else if (inNumber)
        {
            found.push_back (value);
            value = 0;
            inNumber = false;
        }
    }
    return found;
}
} // namespace

TEST (EditorEndToEnd, OpensShowsResizesAndClosesInARealWindow)
{
    const auto screenshot = workPath ("editor-window.png");
    std::filesystem::remove (screenshot);
    const auto run = openEditor ({ "--screenshot", screenshot, "--sizes", "450,1800,1000,300,2400" });
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    EXPECT_EQ (run.value ("editor-opened"), "900x350");
    // Each width the host asks for, and the size the window settles on: within the limits, at the ratio.
    const std::vector<std::string> expected { "450 -> 450x175", "1800 -> 1800x700", "1000 -> 998x388",
                                              "300 -> 450x175", "2400 -> 1800x700" };
    EXPECT_EQ (run.values ("editor-resized"), expected);
    EXPECT_EQ (run.value ("editor-closed"), "yes");

    ASSERT_TRUE (std::filesystem::exists (screenshot));
    EXPECT_GT (std::filesystem::file_size (screenshot), 20000u) << "a drawn window, not a blank one";

    // The bottom-right corner, where a framework splash would sit, shows only the deep violet background.
    const auto colour = numbers (run.value ("corner-colour"));
    ASSERT_EQ (colour.size(), 3u) << describe (run);
    EXPECT_GT (colour[0], colour[1] + 40) << run.value ("corner-colour");
    EXPECT_GT (colour[2], colour[1] + 40) << run.value ("corner-colour");
    EXPECT_LT (numbers (run.value ("corner-spread")).at (0), 16) << "nothing drawn over the background";
}

TEST (EditorEndToEnd, OpensAndClosesWhileAnotherThreadProcessesAudio)
{
    for (int round = 0; round < 3; ++round)
    {
        const auto run = openEditor ({ "--audio", "--sizes", "600,1500", "--show-ms", "300" });
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.value ("editor-closed"), "yes");
        EXPECT_EQ (run.value ("audio-finite"), "yes");
        EXPECT_GT (numbers (run.value ("audio-blocks")).at (0), 20) << describe (run);
    }
}
