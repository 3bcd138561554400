#include "tests/e2e/EndToEndSupport.h"
#include "tests/support/HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The built bundle's menu, worked by murmelio_host with the real pointer on the X server the
// tests run under: the menu button clicked, entries found by the text they show and clicked.

namespace
{
const std::string sidechainEntry = "SIDECHAIN  -  any sound on the sidechain input";

HostRun openEditor (std::vector<std::string> options)
{
    // The menu is worked once the window has painted; only a detected key needs the voice to sing a while.
    if (std::find (options.begin(), options.end(), "--show-ms") == options.end())
        options.insert (options.begin(), { "--show-ms", "200" });
    options.insert (options.begin(), { "editor", MURMELIO_BUNDLE });
    return runProgram (MURMELIO_HOST_EXE, options);
}

std::vector<std::string> with (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

struct Place
{
    int x = 0, y = 0, width = 0, height = 0;
};

/** "X,Y WxH" as the host prints where the menu showed. */
Place placeOf (const std::string& text)
{
    Place p;
    EXPECT_EQ (std::sscanf (text.c_str(), "%d,%d %dx%d", &p.x, &p.y, &p.width, &p.height), 4) << text;
    return p;
}

/** "WxH" of the window, the last size it settled on. */
Place windowOf (const HostRun& run)
{
    Place p;
    const auto resized = run.values ("editor-resized");
    const auto text = resized.empty() ? run.value ("editor-opened") : resized.back().substr (resized.back().find ("> ") + 2);
    EXPECT_EQ (std::sscanf (text.c_str(), "%dx%d", &p.width, &p.height), 2) << text;
    return p;
}
} // namespace

// The user's pick ends the automatic choice: a MIDI note afterwards no longer switches the source.
TEST (MenuEndToEnd, PickingSidechainOnAFreshInstanceStopsALaterSwitchToMidi)
{
    struct Case { const char* what; std::vector<std::string> options; const char* source; };
    const Case cases[] = {
        { "nothing picked: the first note switches to MIDI", {}, "MIDI" },
        { "SIDECHAIN picked first", { "--menu-pick", sidechainEntry }, "SIDECHAIN" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = openEditor (with ({ "--audio", "--notes" }, c.options));
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.value ("final Source"), c.source) << describe (run);
        EXPECT_EQ (run.value ("audio-finite"), "yes");
        if (! c.options.empty())
        {
            EXPECT_EQ (run.value ("menu-picked"), sidechainEntry);
            EXPECT_EQ (run.value ("menu-after-pick"), "closed");
        }
    }
}

TEST (MenuEndToEnd, PicksSetKeyAndScaleAndAKeyLeavesTheMenuOpenUntilTheWindowCloses)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> afterPicks;
        const char* scale;
        const char* key;
    };
    const Case cases[] = {
        { "a key under FREE brings MAJOR", { "--set", "Scale=FREE", "--menu-pick", "D" }, { "open" }, "MAJOR", "D" },
        { "a key, then a scale in the same menu", { "--set", "Scale=FREE", "--menu-pick", "E", "--menu-pick", "LYDIAN" },
          { "open", "closed" }, "LYDIAN", "E" },
        { "a fixed scale keeps the key", { "--set", "Scale=DORIAN", "--set", "Key=C", "--menu-pick", "MINOR PENTA" },
          { "closed" }, "MINOR PENTA", "C" },
        // The audio thread sings an A: detected as A major under AUTO.
        { "LOCK turns the detected key into a fixed one", { "--audio", "--show-ms", "1500", "--menu-pick", "LOCK A MAJOR" },
          { "closed" }, "MAJOR", "A" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = openEditor (c.options);
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.values ("menu-after-pick"), c.afterPicks) << describe (run);
        EXPECT_EQ (run.value ("menu-after-close"), "closed") << "closing the window closes the menu";
        EXPECT_EQ (run.value ("final Scale"), c.scale);
        EXPECT_EQ (run.value ("final Key"), c.key);
        EXPECT_EQ (run.value ("final Source"), "VOICE");
    }
}

TEST (MenuEndToEnd, AnEntryTheMenuDoesNotShowIsAnError)
{
    const auto run = openEditor ({ "--set", "Source=MIDI", "--menu-pick", "DORIAN" });   // no scales beside MIDI
    EXPECT_EQ (run.exitCode, 1) << describe (run);
    EXPECT_NE (run.err.find ("no menu entry shows 'DORIAN'"), std::string::npos) << run.err;
}

// Screenshots of the open menu at the default and the largest size, to be looked at; the
// menu shows centred under the button at the window's top.
TEST (MenuEndToEnd, ShowsCentredUnderTheMenuButtonAtEverySize)
{
    struct State { const char* name; std::vector<std::string> options; };
    const State states[] = {
        { "voice-auto-detected", { "--audio", "--show-ms", "1500" } },
        { "voice-fixed-scale", { "--set", "Scale=DORIAN", "--set", "Key=D" } },
        { "sidechain", { "--set", "Source=SIDECHAIN" } },
    };
    for (const int width : { 900, 1800 })
    {
        int voiceMenuWidth = 0;
        for (const auto& state : states)
        {
            SCOPED_TRACE (std::string (state.name) + " at " + std::to_string (width));
            const auto screenshot = workPath ("menu-" + std::string (state.name) + "-" + std::to_string (width) + ".png");
            std::filesystem::remove (screenshot);
            auto options = with (state.options, { "--menu-screenshot", screenshot });
            if (width != 900)
                options = with (options, { "--sizes", std::to_string (width) });

            const auto run = openEditor (options);
            ASSERT_EQ (run.exitCode, 0) << describe (run);
            ASSERT_TRUE (std::filesystem::exists (screenshot));

            const auto window = windowOf (run);
            EXPECT_EQ (window.width, width);
            const auto menu = placeOf (run.value ("menu-shown"));
            EXPECT_LE (std::abs (menu.x + menu.width / 2 - window.width / 2), 3) << run.value ("menu-shown");
            EXPECT_GT (menu.y, window.height * 8 / 100) << "below the button";
            EXPECT_LT (menu.y, window.height * 14 / 100) << "right below the button";
            EXPECT_EQ (run.value ("menu-after-close"), "closed");

            if (std::string (state.name) == "voice-fixed-scale")
            {
                voiceMenuWidth = menu.width;
            }
            else if (std::string (state.name) == "sidechain")
            {
                EXPECT_LT (menu.width * 3, voiceMenuWidth * 2) << "one column beside three";
            }
        }
    }
}
