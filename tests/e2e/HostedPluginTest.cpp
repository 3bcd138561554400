/*
 * Checks the built bundle from the outside by running murmelio_host and reading its reports. The
 * helpers start the host with "info" or "render", split its "key=value" report lines, and write
 * the WAV, MIDI and text inputs into the work folder. Each test then compares the reported
 * identity, buses, parameters, latency, errors, saved state or rendered audio with fixed
 * expectations. The tests share the work folder and some file names but not any state inside this
 * file, so they can run in any order.
 */
#include "tests/e2e/EndToEndSupport.h"
#include "tests/support/HostRunner.h"
#include "tests/support/Signals.h"
#include "tests/support/Wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// The built bundle, loaded by murmelio_host exactly as a DAW loads it.

namespace
{
// Every run goes to the same host executable; the first argument picks what the host does.
HostRun host (const std::vector<std::string>& arguments)
{
    return runProgram (MURMELIO_HOST_EXE, arguments);
}

// Puts "info BUNDLE" in front of the caller's options, so a test passes only its extra flags, such
// as a layout, a rate or a --set.
HostRun info (std::vector<std::string> options = {})
{
    options.insert (options.begin(), { "info", MURMELIO_BUNDLE });
    return host (options);
}

/** The fields of one "parameter N: id=... name="..." ..." line. */
std::map<std::string, std::string> parseFields (const std::string& line)
{
    // Splits a line into fields. The line id=3551 name="A \"b\"" label=dB gives id -> 3551, name
    // -> A "b" and label -> dB. If a key appears twice, the later value wins.
    std::map<std::string, std::string> fields;
    size_t pos = 0;

    while (pos < line.size())
    {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        // Text after the last '=' can't form another field, so parsing stops there.
        const size_t equals = line.find ('=', pos);
        if (equals == std::string::npos)
            break;

        const std::string key = line.substr (pos, equals - pos);
        std::string value;
        pos = equals + 1;

        if (pos < line.size() && line[pos] == '"')
        {
            for (++pos; pos < line.size() && line[pos] != '"'; ++pos)
            {
                // A backslash is dropped and the character after it is kept, so an escaped quote
                // does not end the value.
                if (line[pos] == '\\' && pos + 1 < line.size())
                    ++pos;
                value += line[pos];
            }
            // Steps past the closing quote. If there is no closing quote, this moves past the end
            // and the outer loop stops.
            ++pos;
        }
        else
        {
            // An unquoted value runs to the next space, or to the end of the line.
            const size_t end = line.find (' ', pos);
            value = line.substr (pos, end == std::string::npos ? std::string::npos : end - pos);
            pos = end == std::string::npos ? line.size() : end;
        }

        fields[key] = value;
    }

    return fields;
}

std::map<std::string, std::string> parameterFields (const HostRun& run, int index)
{
    // Parameter N is reported under the key "parameter N"; its rest is handed to parseFields.
    return parseFields (run.value ("parameter " + std::to_string (index)));
}

/** The host-visible ID that JUCE's VST3 wrapper makes from a string parameter ID. */
std::string wrapperId (const std::string& stringId)
{
    // Runs the 31-multiplier string hash over the ID's bytes, as unsigned 32-bit arithmetic that
    // wraps on overflow. The top bit is then cleared so the result is non-negative. For "on": 111,
    // then 31 * 111 + 110 = 3551.
    uint32_t hash = 0;
    for (const unsigned char c : stringId)
        hash = 31u * hash + c;
    return std::to_string (hash & 0x7fffffffu);
}

int latencyOf (const HostRun& run)
{
    // A value that isn't a number reads as 0 under atoi.
    return std::atoi (run.value ("latency").c_str());
}

bool isOneLine (const std::string& text)
{
    // True only for text with exactly one newline, placed at its end. Empty output and multi-line
    // errors both fail the check.
    return ! text.empty() && text.back() == '\n' && std::count (text.begin(), text.end(), '\n') == 1;
}

/** A short sung-like tone: a 220 Hz fundamental with a few harmonics. */
WavData makeVoice (int sampleRate, double seconds, int channels)
{
    // The frame count is truncated, so 0.1 s at 44100 Hz gives 4410 frames.
    const int frames = static_cast<int> (seconds * sampleRate);
    std::vector<float> mono (static_cast<size_t> (frames), 0.0f);

    for (int harmonic = 1; harmonic <= 6; ++harmonic)
    {
        // Each harmonic gets the level 0.3 / harmonic, from 0.3 at 220 Hz down to 0.05 at 1320 Hz.
        // The six levels add up to about 0.735, which stays inside the 16-bit range that
        // writeVoice writes.
        const auto partial = makeSine (220.0 * harmonic, sampleRate, frames, 0.3f / static_cast<float> (harmonic));
        for (int i = 0; i < frames; ++i)
            mono[static_cast<size_t> (i)] += partial[static_cast<size_t> (i)];
    }

    WavData wav;
    wav.sampleRate = sampleRate;
    // Every channel gets the same copy of the mono signal.
    wav.channels.assign (static_cast<size_t> (channels), mono);
    return wav;
}

std::string writeVoice (const std::string& name, int sampleRate, int channels, double seconds = 0.5)
{
    const auto path = workPath (name);
    // A failed write is reported as a test failure, but the path is still returned, so the host
    // run that follows reports its own error.
    EXPECT_TRUE (writeWav (path, makeVoice (sampleRate, seconds, channels), WavFormat::pcm16));
    return path;
}

/** A one-track standard MIDI file: middle C from 0 to 0.25 s, E from 0.25 to 0.5 s (120 bpm). */
std::string writeMidi (const std::string& name)
{
    const std::vector<unsigned char> track = {
        0x00, 0x90, 60, 100,
        0x81, 0x70, 0x80, 60, 0,     // 240 ticks = 0.25 s
        0x00, 0x90, 64, 100,
        0x81, 0x70, 0x80, 64, 0,
        0x00, 0xff, 0x2f, 0x00 };

    // The last byte of the track length holds track.size(). This is enough only while the track
    // stays under 256 bytes.
    std::vector<unsigned char> bytes = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0,
                                         'M', 'T', 'r', 'k', 0, 0, 0, static_cast<unsigned char> (track.size()) };
    bytes.insert (bytes.end(), track.begin(), track.end());

    const auto path = workPath (name);
    std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    return path;
}

std::string writeText (const std::string& name, const std::string& content)
{
    const auto path = workPath (name);
    // Writes the content as it is. The bad-input test uses this for files that have the right
    // extension but the wrong contents.
    std::ofstream (path) << content;
    return path;
}
} // namespace

TEST (HostedPlugin, IdentityBusesAndMidiAsTheHostSeesThem)
{
    const auto run = info();
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    // These are the values a DAW lists for the bundle. They come from the host's report of the
    // loaded instance, not from the project files.
    EXPECT_EQ (run.value ("name"), "Murmelio Demo");
    EXPECT_EQ (run.value ("manufacturer"), "Zembo");
    EXPECT_EQ (run.value ("version"), "1.0.0");
    EXPECT_EQ (run.value ("category"), "Fx|Vocals");
    EXPECT_EQ (run.value ("format"), "VST3");
    EXPECT_EQ (run.value ("instrument"), "no");
    EXPECT_EQ (run.value ("accepts-midi"), "yes");
    EXPECT_EQ (run.value ("produces-midi"), "no");
    EXPECT_EQ (run.value ("has-editor"), "yes");
    EXPECT_EQ (run.value ("tail-seconds"), "0");

    EXPECT_EQ (run.value ("input-buses"), "2");
    // The sidechain bus exists but is off by default. The layout test switches it on with
    // --sidechain.
    EXPECT_EQ (run.value ("input-bus 0"), "name=\"Input\" default=stereo enabled-by-default=yes layout=stereo enabled=yes");
    EXPECT_EQ (run.value ("input-bus 1"), "name=\"Sidechain\" default=stereo enabled-by-default=no layout=off enabled=no");
    EXPECT_EQ (run.value ("output-buses"), "1");
    EXPECT_EQ (run.value ("output-bus 0"), "name=\"Output\" default=stereo enabled-by-default=yes layout=stereo enabled=yes");
}

TEST (HostedPlugin, ParametersInHostOrderThenTheWrappersBypassAndMidiMappings)
{
    struct Expected { const char* id; const char* name; const char* label; const char* defaultText; const char* valuesOrRange; };
    const Expected expected[] = {
        { "program", "Program",   "",   "TALK",  "PURE|TALK|SHINE|RETRO|ROBO" },
        { "mic",     "Mic",       "dB", "0.0",   "-24.0 .. 24.0" },
        { "output",  "Output",    "dB", "0.0",   "-40.0 .. 10.0" },
        { "mode",    "Source",    "",   "VOICE", "VOICE|MIDI|SIDECHAIN" },
        { "mix",     "Mix",       "%",  "100",   "0 .. 100" },
        { "clarity", "Clarity",   "%",  "0",     "0 .. 100" },
        { "instru",  "Sidechain", "dB", "0.0",   "-24.0 .. 24.0" },
        { "color",   "Color",     "%",  "50",    "0 .. 100" },
        { "key",     "Key",       "",   "C",     "C|C#|D|D#|E|F|F#|G|G#|A|A#|B" },
        { "scale",   "Scale",     "",   "AUTO",  "CHROMATIC|MAJOR|MINOR|HARMONIC MINOR|MELODIC MINOR|DORIAN|PHRYGIAN|LYDIAN"
                                                 "|MIXOLYDIAN|LOCRIAN|MAJOR PENTA|MINOR PENTA|BLUES|AUTO|AUTO PENTA|FREE" },
        { "on",      "On",        "",   "On",    "Off|On" },
    };

    const auto run = info();
    ASSERT_EQ (run.exitCode, 0) << describe (run);

    // The first 11 parameters are the plug-in's own, in the order the host sees them. The
    // wrapper's bypass parameter follows at index 11.
    for (int i = 0; i < 11; ++i)
    {
        const auto& want = expected[i];
        SCOPED_TRACE (want.id);
        auto fields = parameterFields (run, i);

        // The host sees a number made from the string ID, not the string ID itself. A parameter
        // that keeps its position but changes its ID therefore fails here.
        EXPECT_EQ (fields["id"], wrapperId (want.id));
        EXPECT_EQ (fields["name"], want.name);
        EXPECT_EQ (fields["label"], want.label);
        EXPECT_EQ (fields["default"], want.defaultText);
        // In a fresh instance, the current value must read the same as the default.
        EXPECT_EQ (fields["value"], want.defaultText);
        // Choice parameters report "values" and continuous ones report "range". Whichever the line
        // has is compared.
        EXPECT_EQ (fields.count ("values") ? fields["values"] : fields["range"], want.valuesOrRange);
    }

    EXPECT_EQ (parameterFields (run, 11)["name"], "Bypass");
    // 2080 = 16 channels x 130 mappings (128 controllers, channel pressure and pitch bend),
    // numbered 12 to 2091.
    EXPECT_EQ (run.value ("bypass-parameter"), "11");
    // 16 channels of 128 controllers, channel pressure and pitch bend.
    EXPECT_EQ (run.value ("parameters 12-2091"),
               "2080 wrapper MIDI CC mappings, \"MIDI CC 0|0\" to \"MIDI CC 15|129\" (--all-parameters lists them)");
}

TEST (HostedPlugin, AcceptsMonoOrStereoMainBusesAndSidechainButNotSurround)
{
    // `accepted` says whether the host must load the layout. Rejected layouts must end the run
    // with a one-line error.
    struct Case { std::vector<std::string> options; bool accepted; };
    const Case cases[] = {
        { { "--input", "mono",   "--output", "stereo" }, true },
        { { "--input", "stereo", "--output", "mono" },   true },
        { { "--input", "mono",   "--output", "mono" },   true },
        { { "--sidechain", "off" },                      true },
        { { "--sidechain", "mono" },                     true },
        { { "--sidechain", "stereo" },                   true },
        { { "--input", "5.1" },                          false },
        { { "--output", "5.1" },                         false },
        { { "--sidechain", "quad" },                     false },
    };

    for (const auto& c : cases)
    {
        std::string label;
        for (const auto& option : c.options)
            label += option + " ";
        SCOPED_TRACE (label);

        const auto run = info (c.options);

        if (c.accepted)
        {
            ASSERT_EQ (run.exitCode, 0) << describe (run);
            // Options come in flag/value pairs. Any flag that is neither --input nor --output is
            // taken to be the sidechain, input bus 1.
            for (size_t i = 0; i + 1 < c.options.size(); i += 2)
            {
                const auto& bus = c.options[i] == "--input" ? "input-bus 0" : c.options[i] == "--output" ? "output-bus 0" : "input-bus 1";
                // The layout name from the option must appear in the bus report, such as
                // "layout=mono" for --input mono.
                EXPECT_NE (run.value (bus).find ("layout=" + c.options[i + 1]), std::string::npos) << run.value (bus);
            }
        }
        else
        {
            // Surround layouts must be refused when the host prepares the instance, not accepted
            // and then mishandled.
            EXPECT_NE (run.exitCode, 0);
            EXPECT_TRUE (isOneLine (run.err)) << run.err;
            EXPECT_NE (run.err.find ("rejects the layout"), std::string::npos) << run.err;
        }
    }
}

TEST (HostedPlugin, LatencyAfterPreparationFollowsRateAndSource)
{
    // These are the latencies in samples for VOICE and for the other two sources. VOICE latency is
    // 80 ms at 44.1 and 48 kHz (3528 / 44100 = 3840 / 48000 = 0.08). The other sources report 0 up
    // to 48 kHz.
    struct Case { const char* rate; int voice; int midi; };
    const Case cases[] = {
        { "44100",  3528,  0 },
        { "48000",  3840,  0 },
        { "96000",  7744,  64 },
        { "192000", 15550, 190 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto voice = info ({ "--rate", c.rate });
        ASSERT_EQ (voice.exitCode, 0) << describe (voice);
        EXPECT_EQ (latencyOf (voice), c.voice) << voice.value ("latency");

        // MIDI and SIDECHAIN are expected to share one latency at each rate.
        for (const char* source : { "MIDI", "SIDECHAIN" })
        {
            const auto other = info ({ "--rate", c.rate, "--set", std::string ("Source=") + source });
            ASSERT_EQ (other.exitCode, 0) << describe (other);
            EXPECT_EQ (latencyOf (other), c.midi) << source;
        }
    }
}

TEST (HostedPlugin, BadInputGivesOneLineErrorAndNonZeroExit)
{
    const auto voice = writeVoice ("error-voice.wav", 48000, 1, 0.1);
    const auto voice44 = writeVoice ("error-voice-44k.wav", 44100, 1, 0.1);
    const auto notWav = writeText ("not-a-wav.wav", "this is text, not audio\n");
    const auto notMidi = writeText ("not-a-midi.mid", "MThd? no.\n");
    const auto output = workPath ("error-out.wav");
    // This is an empty directory with a bundle's name. It passes the "bundle not found" check but
    // cannot be loaded.
    const auto fakeBundle = workPath ("Fake.vst3");
    std::filesystem::create_directories (fakeBundle);

    // Puts "render BUNDLE" in front of a case's options, so each render case lists only its file
    // arguments.
    const auto render = [&] (std::vector<std::string> options)
    {
        options.insert (options.begin(), { "render", MURMELIO_BUNDLE });
        return options;
    };

    struct Case { const char* what; std::vector<std::string> arguments; const char* message; };
    const Case cases[] = {
        { "missing input",         render ({ "--in", workPath ("missing.wav"), "--out", output }),      "not found" },
        { "directory as input",    render ({ "--in", MURMELIO_TEST_WORK_DIR, "--out", output }),        "is a directory" },
        { "text as WAV",           render ({ "--in", notWav, "--out", output }),                        "not a WAV" },
        { "missing sidechain",     render ({ "--in", voice, "--sidechain-in", workPath ("none.wav"), "--out", output }), "not found" },
        { "text as MIDI",          render ({ "--in", voice, "--midi", notMidi, "--out", output }),      "not a standard MIDI file" },
        { "rate differs",          render ({ "--in", voice44, "--rate", "48000", "--out", output }),    "not 48000 Hz" },
        { "unknown parameter",     { "info", MURMELIO_BUNDLE, "--set", "Loudness=3" },                  "unknown parameter" },
        { "dB above range",        { "info", MURMELIO_BUNDLE, "--set", "mic=30" },                      "out of range" },
        { "dB below range",        { "info", MURMELIO_BUNDLE, "--set", "Output=-41" },                  "out of range" },
        { "percent above range",   { "info", MURMELIO_BUNDLE, "--set", "Mix=101" },                     "out of range" },
        { "choice index too big",  { "info", MURMELIO_BUNDLE, "--set", "Source=3" },                    "out of range" },
        { "no such choice",        { "info", MURMELIO_BUNDLE, "--set", "Key=H" },                       "not a value of Key" },
        { "not a number",          { "info", MURMELIO_BUNDLE, "--set", "Mic=loud" },                    "not a number" },
        { "unsupported layout",    { "info", MURMELIO_BUNDLE, "--input", "5.1" },                       "rejects the layout" },
        { "unknown layout name",   { "info", MURMELIO_BUNDLE, "--output", "octo" },                     "unknown layout" },
        { "missing bundle",        { "info", workPath ("Nothing.vst3") },                              "bundle not found" },
        { "bundle does not load",  { "info", fakeBundle },                                              "cannot load VST3 bundle" },
        { "missing state file",    { "info", MURMELIO_BUNDLE, "--load-state", workPath ("none.state") }, "cannot read state file" },
        { "unknown option",        { "info", MURMELIO_BUNDLE, "--frobnicate" },                         "unknown option" },
        { "missing file to play",  { "editor", MURMELIO_BUNDLE, "--play", workPath ("missing.wav") },   "not found" },
        { "play rate differs",     { "editor", MURMELIO_BUNDLE, "--play", voice44, "--rate", "48000" }, "not 48000 Hz" },
        { "frames with no play",   { "editor", MURMELIO_BUNDLE, "--frames", workPath ("frames") },     "--frames needs --play" },
        { "screenshot time, no play", { "editor", MURMELIO_BUNDLE, "--screenshot", workPath ("s.png"), "--screenshot-at", "1" },
                                                                                                        "--screenshot-at needs --play" },
    };

    // Every case must fail in the same way: a non-zero exit, one line on stderr, and a message
    // that names the problem.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = host (c.arguments);
        EXPECT_NE (run.exitCode, 0) << describe (run);
        EXPECT_TRUE (isOneLine (run.err)) << run.err;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
    }
}

TEST (HostedPlugin, SavedStateRestoresParametersInAFreshInstance)
{
    const auto voice = writeVoice ("state-voice.wav", 48000, 1, 0.1);
    const auto state = workPath ("round-trip.state");
    std::filesystem::remove (state);

    // The saves use a parameter ID (mic) as well as display names, and mixed-case choice text
    // (off). A --set has to find its parameter by either.
    const auto save = host ({ "render", MURMELIO_BUNDLE, "--in", voice, "--out", workPath ("state-out.wav"),
                              "--set", "mic=6", "--set", "Sidechain=-3", "--set", "Program=ROBO", "--set", "Mix=40",
                              "--set", "Key=F#", "--set", "Scale=DORIAN", "--set", "On=off", "--save-state", state });
    ASSERT_EQ (save.exitCode, 0) << describe (save);
    ASSERT_TRUE (std::filesystem::exists (state));

    // A separate host process reads the state, so the values can only come from the file.
    const auto load = info ({ "--load-state", state });
    ASSERT_EQ (load.exitCode, 0) << describe (load);

    // Index 2 (Output) was not set. Its default 0.0 must come back unchanged next to the values
    // that were set.
    const std::pair<int, const char*> readBack[] = {
        { 0, "ROBO" }, { 1, "6.0" }, { 2, "0.0" }, { 4, "40" }, { 6, "-3.0" }, { 8, "F#" }, { 9, "DORIAN" }, { 10, "Off" },
    };

    for (const auto& [index, text] : readBack)
        EXPECT_EQ (parameterFields (load, index)["value"], text) << parameterFields (load, index)["name"];
}

TEST (HostedPlugin, RendersFiniteOutputOfTheInputLengthPlusTail)
{
    const auto monoVoice = writeVoice ("render-voice-mono.wav", 48000, 1);
    const auto stereoVoice = writeVoice ("render-voice-stereo.wav", 48000, 2);
    const auto carrier = writeVoice ("render-carrier.wav", 48000, 1);
    const auto midi = writeMidi ("render-notes.mid");

    struct Case { const char* what; std::vector<std::string> options; int channels; };
    const Case cases[] = {
        { "voice, mono to stereo", { "--in", monoVoice, "--input", "mono", "--output", "stereo" }, 2 },
        { "voice, stereo to mono, random blocks",
          { "--in", stereoVoice, "--output", "mono", "--random-blocks", "--seed", "7" }, 1 },
        { "MIDI source, transport stops",
          { "--in", monoVoice, "--midi", midi, "--set", "Source=MIDI", "--stop-at", "0.3" }, 2 },
        { "sidechain source", { "--in", monoVoice, "--sidechain-in", carrier, "--sidechain", "mono", "--set", "Source=SIDECHAIN" }, 2 },
        { "96 kHz", { "--in", monoVoice, "--rate", "96000", "--ignore-file-rate", "--block", "256" }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case writes the same output file. It is removed first so that a failed render
        // can't leave an old file to be read.
        const auto output = workPath ("render-out.wav");
        std::filesystem::remove (output);

        std::vector<std::string> arguments = { "render", MURMELIO_BUNDLE, "--out", output, "--tail", "0.25" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        const auto run = host (arguments);
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (run.value ("non-finite-samples"), "0");

        WavData wav;
        std::string error;
        ASSERT_TRUE (readWav (output, wav, &error)) << error;
        EXPECT_EQ (wav.numChannels(), c.channels);

        const int rate = std::atoi (run.value ("sample-rate").c_str());
        EXPECT_EQ (wav.sampleRate, rate);
        // The input has 24000 frames whatever rate the host runs at. The tail is 0.25 s at the
        // output rate. At 96 kHz with --ignore-file-rate, this gives 24000 + 24000 = 48000 frames.
        EXPECT_EQ (wav.numFrames(), 24000 + rate / 4);   // 0.5 s of input at 48 kHz, then 0.25 s of tail

        for (const auto& channel : wav.channels)
            EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }));
    }
}

// Bypassed through the wrapper's bypass parameter, the plug-in delays each input channel by
// the latency it reports, so that the host's compensation keeps the track in time; engaged
// mid-render, the bypassed output continues in time with what came before.
TEST (HostedPlugin, BypassDelaysEachChannelByTheReportedLatency)
{
    // `latency` is the reported latency in samples. `bypassFrom` is the time in seconds when the
    // bypass takes effect.
    struct Case { const char* what; int rate; std::vector<std::string> options; int latency; double bypassFrom; };
    const Case cases[] = {
        { "VOICE at 48 kHz", 48000, { "--set", "Bypass=on" }, 3840, 0.0 },
        { "VOICE at 96 kHz", 96000, { "--set", "Bypass=on" }, 7744, 0.0 },
        { "SIDECHAIN at 96 kHz", 96000, { "--set", "Bypass=on", "--set", "Source=SIDECHAIN", "--sidechain", "mono" }, 64, 0.0 },
        { "VOICE, bypass engaged at 0.1 s", 48000, { "--set-at", "0.1:Bypass=on" }, 3840, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One impulse per channel, each at its own time after the bypass is engaged.
        const int positions[] = { c.rate / 8 + 1000, c.rate / 8 + 1500 };
        const float values[] = { 0.5f, -0.25f };
        WavData impulses;
        impulses.sampleRate = c.rate;
        // The input lasts a quarter of a second. The 0.2 s tail leaves room for the delayed
        // impulses; at 192 kHz-sized latencies it would need checking again.
        impulses.channels.assign (2, std::vector<float> (static_cast<size_t> (c.rate / 4), 0.0f));
        for (size_t ch = 0; ch < 2; ++ch)
            impulses.channels[ch][static_cast<size_t> (positions[ch])] = values[ch];
        const auto input = workPath ("bypass-in.wav");
        const auto output = workPath ("bypass-out.wav");
        // Float samples keep 0.5 and -0.25 exact, so the delayed copy can be compared for
        // equality.
        ASSERT_TRUE (writeWav (input, impulses, WavFormat::float32));

        std::vector<std::string> arguments = { "render", MURMELIO_BUNDLE, "--in", input, "--out", output, "--tail", "0.2" };
        arguments.insert (arguments.end(), c.options.begin(), c.options.end());
        const auto run = host (arguments);
        ASSERT_EQ (run.exitCode, 0) << describe (run);
        EXPECT_EQ (latencyOf (run), c.latency);

        WavData wav;
        std::string error;
        ASSERT_TRUE (readWav (output, wav, &error)) << error;
        ASSERT_EQ (wav.numChannels(), 2);
        // Before the bypass takes effect the plug-in processes normally, so stray samples are
        // counted only from that point. At 48 kHz with a 0.1 s start, that is sample 4800.
        const auto from = static_cast<size_t> (std::lround (c.bypassFrom * c.rate));
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& out = wav.channels[ch];
            // At 48 kHz in VOICE mode, the left impulse must reappear at 7000 + 3840 = 10840.
            const auto expectedAt = static_cast<size_t> (positions[ch] + c.latency);
            ASSERT_GT (out.size(), expectedAt);
            // The delayed sample must match exactly: the bypass copies input samples and applies
            // no gain.
            EXPECT_EQ (out[expectedAt], values[ch]) << "channel " << ch;
            size_t others = 0;
            // Every other sample from the bypass point on must be exactly zero. Any leftover
            // processed sound or a second copy of the impulse is counted.
            for (size_t i = from; i < out.size(); ++i)
                others += i != expectedAt && out[i] != 0.0f ? 1 : 0;
            EXPECT_EQ (others, 0u) << "channel " << ch << ": samples other than the delayed impulse";
        }
    }
}
