#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What the user asked for, parsed from the command line and not yet checked
// against the plug-in (that needs the loaded instance).

/** A problem the user can fix: bad arguments, files, values or layouts. */
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** A malformed command line: reported with a pointer to --help. */
struct UsageError : HostError
{
    using HostError::HostError;
};

struct HostOptions
{
    enum class Command { help, info, render, editor };

    Command command = Command::help;
    std::string bundle;

    std::optional<double> sampleRate;   // unset: 48000 for info, the input file's rate for render
    int blockSize = 512;

    // Layout requests, by name ("mono", "stereo", "5.1", "off", ...); empty keeps the plug-in's default.
    std::string inputLayout, outputLayout, sidechainLayout;

    std::vector<std::pair<std::string, std::string>> parameterSettings;   // --set KEY=VALUE, in order

    /** A parameter change during the render (--set-at SECONDS:KEY=VALUE). */
    struct TimedSetting
    {
        double seconds = 0.0;
        std::string key, value;
    };
    std::vector<TimedSetting> timedSettings;   // in order of time (stable for equal times)
    std::string loadStateFile, saveStateFile;

    // info
    bool listAllParameters = false;

    // render
    std::string inputFile, sidechainFile, midiFile, outputFile;
    double tailSeconds = 0.0;
    std::optional<double> stopSeconds;
    bool randomBlocks = false;
    bool midiInEmptyBlocks = false;   // MIDI in process calls of no samples, before each block
    unsigned int seed = 1;
    bool ignoreFileRate = false;
    bool showProgress = false;
    bool quiet = false;

    // editor
    std::string screenshotFile;
    std::optional<double> screenshotSeconds;   // with --play: the screenshot once this much audio has played
    std::vector<int> editorSizes;   // widths to resize to, in order
    bool editorAudio = false;
    bool editorNotes = false;                 // MIDI notes on the audio thread after the menu picks
    int showMilliseconds = 500;
    std::string playFile;          // played in real time while the window shows (--tail adds silence)
    std::string framesDir;         // where the frames taken during the playing go
    int frameMilliseconds = 50;
    std::string menuScreenshotFile;
    std::vector<std::string> menuPicks;       // entry texts to click in the plug-in's menu, in order
};

/** Throws UsageError on anything it cannot make sense of. */
HostOptions parseCommandLine (const std::vector<std::string>& arguments);

const char* helpText();
