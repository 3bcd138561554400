#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

/**
    One instance of a VST3 plug-in, loaded from its bundle through JUCE's hosting
    classes and reached only through the interfaces a DAW uses. Construct it, and
    call everything on it, on the main (message) thread.
*/
class HostedPlugin
{
public:
    /** Loads the first plug-in class in the bundle; throws HostError if it does not load. */
    HostedPlugin (const std::string& bundlePath, double sampleRate, int blockSize);
    ~HostedPlugin();

    juce::AudioPluginInstance& instance() noexcept { return *plugin; }
    const juce::PluginDescription& description() const noexcept { return pluginDescription; }

    /** Applies the named layouts (empty names keep the bus as it is); throws if the plug-in rejects them. */
    void applyLayout (const std::string& input, const std::string& output, const std::string& sidechain);

    /** Finds a parameter by name, wrapper-hashed string ID, numeric host ID or "#index"; throws if none. */
    juce::AudioProcessorParameter& findParameter (const std::string& key) const;

    /** Sets a parameter from a plain value in its own unit, a choice text or on/off; throws on bad values. */
    void setParameter (const std::string& key, const std::string& value);

    void loadState (const std::string& file);
    void saveState (const std::string& file);

    void prepare (double sampleRate, int blockSize);
    void release();

    /** The latency the plug-in's processor reports now. The wrapper announces a change to the
        host only asynchronously, so a host that needs the value at once asks the processor
        interface itself, as DAWs do after activating a plug-in. */
    int currentLatency() const;

private:
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::PluginDescription pluginDescription;
    bool prepared = false;
};

//==============================================================================
/** "mono", "stereo", "5.1", "off" ...; throws HostError for an unknown name. */
juce::AudioChannelSet channelSetFromName (const std::string& name);
std::string channelSetName (const juce::AudioChannelSet& set);

/** The parameter ID as JUCE's VST3 wrapper derives the host-visible ID from a string ID. */
juce::uint32 wrapperParameterId (const juce::String& stringId);

/** The plug-in's own parameters, not the wrapper's MIDI mappings, as "final NAME: VALUE" lines. */
void printFinalParameters (juce::AudioPluginInstance& plugin);

/** True for parameters with a small set of values (choices, switches). */
bool isEnumerated (const juce::AudioProcessorParameter& parameter);
juce::StringArray enumeratedValueTexts (const juce::AudioProcessorParameter& parameter);

/** The parameter's text at its normalised ends ("-24.0", "24.0"). */
std::pair<juce::String, juce::String> continuousRangeTexts (const juce::AudioProcessorParameter& parameter);
