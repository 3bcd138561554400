/*
 * Implements the info command: loads the plug-in, applies any layout, saved state and parameter
 * settings from the command line, prepares it, then prints one "key: value" line per property,
 * followed by the buses and parameters. Parameters are set after the state is loaded, so values
 * given on the command line replace those from the state file. The latency is read after a short
 * message pump, through HostedPlugin::currentLatency. Resources are released before the optional
 * state save.
 */
#include "Commands.h"
#include "HostedPlugin.h"

#include <cstdio>

namespace
{
std::string quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").toStdString() + "\"";
}

const char* yesNo (bool value)
{
    return value ? "yes" : "no";
}

// The key and its colon are left-aligned in 18 columns, so the values line up, as in the other
// commands.
void printLine (const std::string& key, const std::string& value)
{
    std::printf ("%-18s %s\n", (key + ":").c_str(), value.c_str());
}

void printBuses (juce::AudioPluginInstance& plugin, bool isInput)
{
    const int count = plugin.getBusCount (isInput);
    const char* direction = isInput ? "input" : "output";

    printLine (std::string (direction) + "-buses", std::to_string (count));

    // Each index below the bus count is expected to have a bus, so the pointer is used without a
    // check.
    for (int i = 0; i < count; ++i)
    {
        const auto* bus = plugin.getBus (isInput, i);
        printLine (std::string (direction) + "-bus " + std::to_string (i),
                   "name=" + quoted (bus->getName())
                   + " default=" + channelSetName (bus->getDefaultLayout())
                   + " enabled-by-default=" + yesNo (bus->isEnabledByDefault())
                   + " layout=" + channelSetName (bus->getCurrentLayout())
                   + " enabled=" + yesNo (bus->isEnabled()));
    }
}

std::string describeParameter (int index, juce::AudioProcessorParameter& parameter)
{
    std::string line = "parameter " + std::to_string (index) + ": ";

    // The ID is printed only for parameters that carry one; others begin directly with their name.
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        line += "id=" + withId->getParameterID().toStdString() + " ";

    line += "name=" + quoted (parameter.getName (1024))
          + " label=" + quoted (parameter.getLabel())
          + " value=" + quoted (parameter.getCurrentValueAsText())
          + " default=" + quoted (parameter.getText (parameter.getDefaultValue(), 256));

    if (isEnumerated (parameter))
    {
        line += " values=" + quoted (enumeratedValueTexts (parameter).joinIntoString ("|"));
    }
    else
    {
        const auto [low, high] = continuousRangeTexts (parameter);
        line += " range=" + quoted (low + " .. " + high);
    }

    // The flag is printed only when it is off, so most lines stay short.
    if (! parameter.isAutomatable())
        line += " automatable=no";

    return line;
}

// Matches the same prefix that printFinalParameters skips.
bool isWrapperMidiMapping (juce::AudioProcessorParameter& parameter)
{
    return parameter.getName (1024).startsWith ("MIDI CC ");
}

void printParameters (juce::AudioPluginInstance& plugin, bool listAll)
{
    const auto& parameters = plugin.getParameters();
    printLine ("parameters", std::to_string (parameters.size()));

    // The bypass parameter is reported by its index in the list printed below.
    if (auto* bypass = plugin.getBypassParameter())
        printLine ("bypass-parameter", std::to_string (bypass->getParameterIndex()));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = *parameters[i];

        // A run of wrapper MIDI mappings, for example indices 5 to 8, prints as "parameters 5-8: 4
        // wrapper MIDI CC mappings"; i is set to the run's last index, so the loop continues at 9.
        if (! listAll && isWrapperMidiMapping (parameter))
        {
            // Folded into one line: the VST3 wrapper adds one per MIDI channel and controller.
            int last = i;
            while (last + 1 < parameters.size() && isWrapperMidiMapping (*parameters[last + 1]))
                ++last;

            std::printf ("parameters %d-%d: %d wrapper MIDI CC mappings, %s to %s (--all-parameters lists them)\n",
                         i, last, last - i + 1,
                         quoted (parameter.getName (1024)).c_str(),
                         quoted (parameters[last]->getName (1024)).c_str());
            i = last;
            continue;
        }

        std::printf ("%s\n", describeParameter (i, parameter).c_str());
    }
}
} // namespace

int runInfo (const HostOptions& options)
{
    const double sampleRate = options.sampleRate.value_or (48000.0);

    HostedPlugin hosted (options.bundle, sampleRate, options.blockSize);
    auto& plugin = hosted.instance();
    const auto& description = hosted.description();

    hosted.applyLayout (options.inputLayout, options.outputLayout, options.sidechainLayout);

    if (! options.loadStateFile.empty())
        hosted.loadState (options.loadStateFile);

    for (const auto& [key, value] : options.parameterSettings)
        hosted.setParameter (key, value);

    // The message thread gets a moment after preparing, as a DAW's would; the latency is
    // read from the processor itself, not from the wrapper's later announcement.
    hosted.prepare (sampleRate, options.blockSize);
    pumpMessages (50);

    const int latency = hosted.currentLatency();

    printLine ("name", description.name.toStdString());
    printLine ("manufacturer", description.manufacturerName.toStdString());
    printLine ("version", description.version.toStdString());
    printLine ("category", description.category.toStdString());
    printLine ("format", description.pluginFormatName.toStdString());
    // The ID is shown as hex padded to 8 digits, so 0x1a2b prints as 00001a2b.
    printLine ("unique-id", juce::String::toHexString (description.uniqueId).paddedLeft ('0', 8).toStdString());
    printLine ("identifier", description.createIdentifierString().toStdString());
    printLine ("file", description.fileOrIdentifier.toStdString());
    printLine ("instrument", yesNo (description.isInstrument));
    printLine ("accepts-midi", yesNo (plugin.acceptsMidi()));
    printLine ("produces-midi", yesNo (plugin.producesMidi()));
    printLine ("has-editor", yesNo (plugin.hasEditor()));
    printLine ("tail-seconds", juce::String (plugin.getTailLengthSeconds()).toStdString());
    printBuses (plugin, true);
    printBuses (plugin, false);
    printLine ("sample-rate", juce::String (sampleRate).toStdString());
    printLine ("block-size", std::to_string (options.blockSize));
    // The latency is also given in milliseconds with 3 decimals: 480 samples at 48000 Hz prints as
    // 10.000 ms.
    printLine ("latency", std::to_string (latency) + " samples ("
                              + juce::String (1000.0 * latency / sampleRate, 3).toStdString() + " ms)");
    printParameters (plugin, options.listAllParameters);
    std::fflush (stdout);

    hosted.release();

    // The state is saved after release, so it is taken from the released plug-in.
    if (! options.saveStateFile.empty())
        hosted.saveState (options.saveStateFile);

    return 0;
}
