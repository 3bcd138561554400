/*
 * Turns an argument vector into HostOptions. Each option is matched in one pass, with numbers
 * parsed strictly and checked against their ranges, while everything else is collected as
 * positionals naming the command and the bundle. After that pass it sorts the timed settings and
 * rejects options that belong to another command or lack a companion option. Every problem is a
 * UsageError with a one-line message, and help stops parsing at once; helpText holds the usage
 * text.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// The whole text must parse: an empty string, trailing characters ("3dB"), an out-of-range value
// (errno ERANGE) or inf/nan all throw. Leading whitespace is skipped by strtod and accepted.
double parseNumber (const std::string& option, const std::string& text)
{
    // Reset because strtod sets errno only on failure, and a stale value would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);

    if (text.empty() || end == nullptr || *end != '\0' || errno != 0 || ! std::isfinite (value))
        throw UsageError (option + " expects a number, got '" + text + "'");

    return value;
}

// Same whole-text rule as parseNumber, in base 10, then an inclusive range: --block 0 gives "must
// be between 1 and 65536, got 0". Every maximum passed here fits in an int, so the final cast
// keeps the value.
int parseInteger (const std::string& option, const std::string& text, long minimum, long maximum)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol (text.c_str(), &end, 10);

    if (text.empty() || end == nullptr || *end != '\0' || errno != 0)
        throw UsageError (option + " expects a whole number, got '" + text + "'");

    if (value < minimum || value > maximum)
        throw UsageError (option + " must be between " + std::to_string (minimum) + " and "
                          + std::to_string (maximum) + ", got " + text);

    return static_cast<int> (value);
}
} // namespace

HostOptions parseCommandLine (const std::vector<std::string>& arguments)
{
    HostOptions options;
    std::vector<std::string> positional;

    // One pass in which each argument is matched in full against the option names; options may
    // come before or after the command word, since positionals are only interpreted after the
    // loop.
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];

        // Consumes the next argument as this option's value by advancing i, so it is never read as
        // an option itself; a value may start with '-', so --tail -1 reaches the range check. With
        // no argument left it throws "needs a value".
        const auto value = [&]() -> const std::string&
        {
            if (i + 1 >= arguments.size())
                throw UsageError (argument + " needs a value");
            return arguments[++i];
        };

        // Help returns at once and ignores what follows, though errors in earlier arguments have
        // already thrown.
        if (argument == "-h" || argument == "--help")
        {
            options.command = HostOptions::Command::help;
            return options;
        }
        else if (argument == "--rate")
        {
            const double rate = parseNumber (argument, value());
            if (rate < 8000.0 || rate > 768000.0)
                throw UsageError ("--rate must be between 8000 and 768000 Hz");
            options.sampleRate = rate;
        }
        else if (argument == "--block")           options.blockSize = parseInteger (argument, value(), 1, 65536);
        else if (argument == "--input")           options.inputLayout = value();
        else if (argument == "--output")          options.outputLayout = value();
        else if (argument == "--sidechain")       options.sidechainLayout = value();
        else if (argument == "--set")
        {
            const std::string& setting = value();
            const auto equals = setting.find ('=');
            // Split at the first '=': "Gain=a=b" gives key "Gain" and value "a=b". An empty name
            // throws; an empty value is kept.
            if (equals == std::string::npos || equals == 0)
                throw UsageError ("--set expects PARAMETER=VALUE, got '" + setting + "'");
            // Settings keep their command-line order, so a later --set of the same parameter comes
            // after an earlier one.
            options.parameterSettings.emplace_back (setting.substr (0, equals), setting.substr (equals + 1));
        }
        else if (argument == "--set-at")
        {
            const std::string& setting = value();
            const auto colon = setting.find (':');
            // The '=' is looked for only from the first colon on, so "1.5:Mic=3" has colon 3 and
            // equals 7, giving time 1.5, key "Mic" and value "3"; equals == colon + 1 means an
            // empty key.
            const auto equals = setting.find ('=', colon == std::string::npos ? 0 : colon);
            if (colon == std::string::npos || equals == std::string::npos || equals == colon + 1)
                throw UsageError ("--set-at expects SECONDS:PARAMETER=VALUE, got '" + setting + "'");
            // A time that is not a number, such as the empty one in ":Mic=3", throws from
            // parseNumber.
            const double seconds = parseNumber (argument, setting.substr (0, colon));
            if (seconds < 0.0)
                throw UsageError ("--set-at time must not be negative");
            options.timedSettings.push_back ({ seconds, setting.substr (colon + 1, equals - colon - 1), setting.substr (equals + 1) });
        }
        else if (argument == "--load-state")      options.loadStateFile = value();
        else if (argument == "--save-state")      options.saveStateFile = value();
        else if (argument == "--all-parameters")  options.listAllParameters = true;
        else if (argument == "--in")              options.inputFile = value();
        else if (argument == "--sidechain-in")    options.sidechainFile = value();
        else if (argument == "--midi")            options.midiFile = value();
        else if (argument == "--out")             options.outputFile = value();
        else if (argument == "--tail")
        {
            options.tailSeconds = parseNumber (argument, value());
            if (options.tailSeconds < 0.0 || options.tailSeconds > 3600.0)
                throw UsageError ("--tail must be between 0 and 3600 seconds");
        }
        else if (argument == "--stop-at")
        {
            options.stopSeconds = parseNumber (argument, value());
            // Only a lower bound: any time from 0 on is accepted.
            if (*options.stopSeconds < 0.0)
                throw UsageError ("--stop-at must not be negative");
        }
        else if (argument == "--random-blocks")   options.randomBlocks = true;
        else if (argument == "--midi-in-empty-blocks") options.midiInEmptyBlocks = true;
        else if (argument == "--seed")            options.seed = static_cast<unsigned int> (parseInteger (argument, value(), 0, 2147483647));
        else if (argument == "--ignore-file-rate") options.ignoreFileRate = true;
        else if (argument == "--progress")        options.showProgress = true;
        else if (argument == "--quiet")           options.quiet = true;
        else if (argument == "--screenshot")      options.screenshotFile = value();
        else if (argument == "--screenshot-at")
        {
            options.screenshotSeconds = parseNumber (argument, value());
            if (*options.screenshotSeconds < 0.0)
                throw UsageError ("--screenshot-at must not be negative");
        }
        else if (argument == "--sizes")
        {
            const std::string& list = value();
            // One width per comma-separated piece, each 1 to 16384. The loop runs while start <=
            // size so the piece after the last comma is parsed too: "800,1200" gives 800 then
            // 1200, while a trailing comma, "800,,1200" or an empty list parses an empty piece and
            // throws.
            for (size_t start = 0; start <= list.size();)
            {
                // find gives npos for the last piece; min turns it into size so that piece ends at
                // the string's end.
                const auto comma = std::min (list.find (',', start), list.size());
                options.editorSizes.push_back (parseInteger (argument, list.substr (start, comma - start), 1, 16384));
                start = comma + 1;
            }
        }
        else if (argument == "--audio")           options.editorAudio = true;
        else if (argument == "--notes")           options.editorNotes = true;
        else if (argument == "--menu-screenshot") options.menuScreenshotFile = value();
        else if (argument == "--menu-pick")       options.menuPicks.push_back (value());
        else if (argument == "--show-ms")         options.showMilliseconds = parseInteger (argument, value(), 0, 600000);
        else if (argument == "--play")            options.playFile = value();
        else if (argument == "--frames")          options.framesDir = value();
        else if (argument == "--frame-ms")        options.frameMilliseconds = parseInteger (argument, value(), 10, 10000);
        else if (argument.size() > 1 && argument[0] == '-')
            throw UsageError ("unknown option " + argument);
        else
            positional.push_back (argument);
    }

    // With no command word the command stays help, whatever options were given.
    if (positional.empty())
        return options;

    // The first positional names the command; "help" returns before the bundle checks, so it needs
    // no bundle.
    if (positional[0] == "info")
        options.command = HostOptions::Command::info;
    else if (positional[0] == "render")
        options.command = HostOptions::Command::render;
    else if (positional[0] == "editor")
        options.command = HostOptions::Command::editor;
    else if (positional[0] == "help")
        return options;
    else
        throw UsageError ("unknown command '" + positional[0] + "'");

    // Every other command takes exactly one more positional, the bundle.
    if (positional.size() < 2)
        throw UsageError (positional[0] + " needs a VST3 bundle");
    if (positional.size() > 2)
        throw UsageError ("unexpected argument '" + positional[2] + "'");

    // Stored as given, neither resolved nor checked for existence here.
    options.bundle = positional[1];

    // stable_sort keeps command-line order among settings with the same time, so of two given for
    // one moment the first given stays first.
    std::stable_sort (options.timedSettings.begin(), options.timedSettings.end(),
                      [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });

    // Render needs both files. Other commands reject render's options in an else-if chain, so only
    // the first kind found is reported; --tail, --rate, --stop-at and --ignore-file-rate are not
    // checked here.
    if (options.command == HostOptions::Command::render)
    {
        if (options.inputFile.empty())
            throw UsageError ("render needs --in INPUT.wav");
        if (options.outputFile.empty())
            throw UsageError ("render needs --out OUTPUT.wav");
    }
    else if (! options.inputFile.empty() || ! options.outputFile.empty() || ! options.sidechainFile.empty()
             || ! options.midiFile.empty())
    {
        throw UsageError ("--in, --out, --sidechain-in and --midi belong to render");
    }
    else if (! options.timedSettings.empty())
    {
        throw UsageError ("--set-at belongs to render");
    }
    else if (options.midiInEmptyBlocks)
    {
        throw UsageError ("--midi-in-empty-blocks belongs to render");
    }

    // Editor-only options are rejected for info and render; since --play is among them, the later
    // checks that need --play can only pass for editor.
    if (options.command != HostOptions::Command::editor
        && (! options.screenshotFile.empty() || ! options.editorSizes.empty() || options.editorAudio || options.editorNotes
            || ! options.menuScreenshotFile.empty() || ! options.menuPicks.empty()
            || ! options.playFile.empty() || ! options.framesDir.empty()))
        throw UsageError ("--screenshot, --sizes, --audio, --notes, --menu-screenshot, --menu-pick, --play and --frames belong to editor");
    // Outside editor only the --screenshot-at check can fire here, the one option in these checks
    // not rejected above, and its need for --play then rejects it.
    if (options.editorNotes && ! options.editorAudio && options.playFile.empty())
        throw UsageError ("--notes needs --audio or --play: the notes go to the audio thread");
    if (! options.framesDir.empty() && options.playFile.empty())
        throw UsageError ("--frames needs --play FILE.wav: the frames are taken while it plays");
    if (options.screenshotSeconds && (options.playFile.empty() || options.screenshotFile.empty()))
        throw UsageError ("--screenshot-at needs --play FILE.wav and --screenshot FILE.png");

    return options;
}

// Returns a pointer into a raw string literal, which has static storage, so the text lives for the
// whole program and is never freed.
const char* helpText()
{
    // The defaults and ranges quoted here match those enforced above and in HostOptions (--block
    // 512, --seed 1, --show-ms 500, --frame-ms 10 to 10000 and 50); a change to one needs the
    // other.
    return
R"(murmelio_host: load a VST3 plug-in as a DAW would, describe it, render audio through it
or open its window.

Usage:
  murmelio_host info   BUNDLE [options]
  murmelio_host render BUNDLE --in INPUT.wav --out OUTPUT.wav [options]
  murmelio_host editor BUNDLE [--screenshot FILE.png] [--sizes W,W,...] [--audio [--notes]]
                       [--play FILE.wav [--frames DIR] [--frame-ms N]]
                       [--menu-screenshot FILE.png] [--menu-pick TEXT ...] [options]
  murmelio_host --help

info prints the plug-in's identity, buses, MIDI abilities, parameters (in host
order, with their current values) and the latency reported after preparation,
as "key: value" lines.

render feeds INPUT.wav (and optionally a sidechain WAV and a MIDI file) through
the plug-in in blocks and writes the output as a 32-bit float WAV. The output is
as long as the input plus --tail, and is not shifted by the latency. Afterwards
it lets the message thread run for 250 ms (so the plug-in's timers catch up, as
they would during real-time playback) and prints a summary: the latency, the
MIDI event count and, as "final NAME: VALUE" lines, the plug-in's own parameters.

editor opens the plug-in's window in a top-level window as a DAW does (on an X
server: run it under xvfb-run), with an X error handler that counts errors
instead of ending the process. It shows the window for a moment, optionally
writes a screenshot of it, optionally plays a file through the plug-in while the
window shows it, resizes it to each width given (the height asked for follows
900 : 350) and closes it, printing each size the plug-in settled on.

Options for every command:
  --rate HZ              sample rate to prepare at. info, editor: default 48000.
                         render, editor --play: default the file's rate; a WAV
                         whose rate differs from --rate is an error unless
                         --ignore-file-rate is given, in which case its samples
                         are taken as they are, at --rate (nothing is resampled).
  --block N              maximum block size (default 512)
  --input mono|stereo    main input layout (default: the plug-in's)
  --output mono|stereo   main output layout (default: the plug-in's)
  --sidechain off|mono|stereo
                         sidechain input layout (default: the plug-in's, usually off)
                         Other layout names for testing: lcr, quad, 5.1, 7.1.
                         A layout the plug-in rejects is an error.
  --set PARAM=VALUE      set a parameter before processing; repeatable. PARAM is the
                         parameter's name ("Mic"), its string ID as the JUCE wrapper
                         hashes it ("mic"), its numeric host ID or its index as
                         #N; names and IDs are matched without regard to case.
                         VALUE is a plain value in the parameter's own unit (dB, %,
                         ...), a choice's text or index, or on/off. Out of range is
                         an error.
  --load-state FILE      load a state saved by --save-state before --set is applied
  --save-state FILE      save the plug-in's state at the end (after the render)

Options for info:
  --all-parameters       list the wrapper's MIDI CC parameters one by one too

Options for render:
  --in FILE              main input WAV (16/24-bit PCM or 32-bit float); a mono file
                         feeds both channels of a stereo input; a stereo file is
                         mixed down for a mono input
  --sidechain-in FILE    sidechain WAV; needs --sidechain mono|stereo (a sidechain
                         file with no --sidechain enables a stereo sidechain)
  --midi FILE            standard MIDI file; events reach the plug-in at their
                         sample positions within each block
  --midi-in-empty-blocks deliver the MIDI file's events in process calls of no
                         samples instead, one before each audio block (holding the
                         events due within that block), as some hosts do
  --out FILE             output WAV, 32-bit float
  --tail SECONDS         render this much silence after the input (default 0);
                         editor --play plays it after the file
  --set-at SECONDS:PARAM=VALUE
                         change a parameter during the render, as host automation
                         would: a block starts at that time and the value reaches the
                         plug-in with it; PARAM and VALUE as for --set; repeatable
  --stop-at SECONDS      the play head reports the transport stopped from this time
                         on (default: playing throughout)
  --random-blocks        random block sizes from 1 to --block
  --seed N               seed for --random-blocks (default 1)
  --progress             always print progress to stderr (otherwise only for
                         renders longer than 30 seconds)
  --quiet                print no progress and no summary

Options for editor:
  --screenshot FILE      write a PNG of the window as shown, before any resize
  --screenshot-at SECONDS
                         with --play: write that PNG once this much audio has
                         played (the window while it plays), not before playing
  --sizes W,W,...        widths to resize the window to, in order
  --audio                keep a thread processing audio (a 220 Hz tone) while the
                         window opens, resizes and closes
  --show-ms N            how long to show the window before the screenshot
                         (default 500)
  --play FILE            after the screenshot, play a WAV (then --tail seconds of
                         silence) through the plug-in in real time on an audio
                         thread, as a playing DAW does; --rate and --ignore-file-rate
                         as for render. Every --frame-ms of audio the middle of the
                         window (a square as tall as the plug-in's view) is read
                         back and the height of the mouth's black opening in its
                         middle column is printed as "mouth-opening: MS ms PIXELS px"
                         (MS: audio played so far). Replaces --audio's tone; the
                         audio thread goes on with silence until the window closes.
  --frames DIR           write those frames as DIR/frame-0000.png, frame-0001.png, ...
  --frame-ms N           time between frames, 10 to 10000 (default 50)
  --menu-screenshot FILE after the resizes, open the menu and write a PNG of the
                         screen around the window and the open menu
  --menu-pick TEXT       after the resizes, click the menu entry that shows TEXT
                         (opening the menu when it is closed); repeatable, in
                         order. An entry that stays open after its click (a key)
                         leaves the menu open for the next pick.
  --notes                once the menu picks are done, the audio thread also
                         plays MIDI notes (needs --audio or --play)

Exit status: 0 on success, 1 for a failure (file, bundle, parameter, value or
layout), 2 for a malformed command line. Errors are one line on stderr.
)";
}
