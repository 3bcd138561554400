/*
 * Loads one VST3 plug-in through JUCE's hosting classes and drives it only through the calls a DAW
 * makes. The free helpers turn layout names, parameter keys and typed values into JUCE objects and
 * back. A HostedPlugin builds the instance from the first class in the bundle, then applies bus
 * layouts, parameter values and saved state. prepare and release keep a flag so that
 * releaseResources only follows a prepareToPlay, including from the destructor. currentLatency
 * asks the plug-in's VST3 processor interface directly and falls back to the wrapper's value.
 */
#include "HostedPlugin.h"
#include "AudioFiles.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cmath>
#include <cstdio>

namespace
{
// Names are matched case-insensitively and without surrounding spaces, so " Gain" and "gain" are
// the same key.
juce::String normalisedName (const juce::String& text)
{
    return text.trim().toLowerCase();
}

// strtod reads only a leading number, so "24.0 dB" gives 24.0 and succeeds, while "dB" or an empty
// text fails; infinities and NaN are rejected too.
bool parsePlainNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    result = std::strtod (start, &end);
    return end != start && std::isfinite (result);
}

// Used only to build error messages, where an empty request means that bus was left as it was.
const char* describeLayoutRequest (const std::string& name)
{
    return name.empty() ? "unchanged" : name.c_str();
}
} // namespace

//==============================================================================
juce::AudioChannelSet channelSetFromName (const std::string& name)
{
    // "Stereo " and "STEREO" both become "stereo" here before the table below is searched.
    const auto key = normalisedName (name);

    if (key == "off" || key == "disabled" || key == "none") return juce::AudioChannelSet::disabled();
    if (key == "mono")   return juce::AudioChannelSet::mono();
    if (key == "stereo") return juce::AudioChannelSet::stereo();
    if (key == "lcr")    return juce::AudioChannelSet::createLCR();
    if (key == "quad")   return juce::AudioChannelSet::quadraphonic();
    if (key == "5.1")    return juce::AudioChannelSet::create5point1();
    if (key == "7.1")    return juce::AudioChannelSet::create7point1();

    // Any name outside the table ends the run with a usage error that lists the accepted names.
    throw UsageError ("unknown layout '" + name + "' (use off, mono, stereo, lcr, quad, 5.1 or 7.1)");
}

// The inverse of channelSetFromName for the sets it knows; any other set is reported by JUCE's
// description with its channel count, so it is still readable.
std::string channelSetName (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())                                   return "off";
    if (set == juce::AudioChannelSet::mono())               return "mono";
    if (set == juce::AudioChannelSet::stereo())             return "stereo";
    if (set == juce::AudioChannelSet::createLCR())          return "lcr";
    if (set == juce::AudioChannelSet::quadraphonic())       return "quad";
    if (set == juce::AudioChannelSet::create5point1())      return "5.1";
    if (set == juce::AudioChannelSet::create7point1())      return "7.1";

    return set.getDescription().toStdString() + " (" + std::to_string (set.size()) + " channels)";
}

// findParameter compares this number as decimal text against each parameter's ID, so a key given
// as a JUCE string ID finds the parameter whose host ID it hashes to.
juce::uint32 wrapperParameterId (const juce::String& stringId)
{
    // JUCE's VST3 wrapper hashes the string ID and clears the top bit for hosts
    // that dislike negative IDs.
    return static_cast<juce::uint32> (stringId.hashCode()) & 0x7fffffffu;
}

// Parameters named "MIDI CC ..." are skipped, which leaves only the plug-in's own parameters in
// the output.
void printFinalParameters (juce::AudioPluginInstance& plugin)
{
    for (auto* parameter : plugin.getParameters())
        if (! parameter->getName (1024).startsWith ("MIDI CC "))
            std::printf ("final %s: %s\n", parameter->getName (1024).toRawUTF8(), parameter->getCurrentValueAsText().toRawUTF8());
}

// A discrete parameter with 2 to 1024 steps is offered as a list of texts; one with more steps is
// treated as continuous and set by number.
bool isEnumerated (const juce::AudioProcessorParameter& parameter)
{
    const int steps = parameter.getNumSteps();
    return parameter.isDiscrete() && steps >= 2 && steps <= 1024;
}

// The steps are spread evenly over 0..1, so 4 steps are read at 0, 1/3, 2/3 and 1. Each caller
// checks isEnumerated first, so steps is at least 2 and steps - 1 is never zero.
juce::StringArray enumeratedValueTexts (const juce::AudioProcessorParameter& parameter)
{
    juce::StringArray texts;
    const int steps = parameter.getNumSteps();

    for (int i = 0; i < steps; ++i)
        texts.add (parameter.getText (static_cast<float> (i) / static_cast<float> (steps - 1), 256));

    return texts;
}

std::pair<juce::String, juce::String> continuousRangeTexts (const juce::AudioProcessorParameter& parameter)
{
    return { parameter.getText (0.0f, 256), parameter.getText (1.0f, 256) };
}

//==============================================================================
HostedPlugin::HostedPlugin (const std::string& bundlePath, double sampleRate, int blockSize)
{
    // A relative bundle path is resolved to an absolute file before the existence check and the
    // scan.
    const auto bundle = absoluteFile (bundlePath);

    if (! bundle.exists())
        throw HostError ("bundle not found: " + bundlePath);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    // Only a path the VST3 format accepts is scanned; if it is refused, types stays empty and the
    // error below is raised.
    if (format.fileMightContainThisPluginType (bundle.getFullPathName()))
        format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        throw HostError ("cannot load VST3 bundle: " + bundlePath);

    // A bundle holding several plug-in classes always yields the first one found.
    pluginDescription = *types.getFirst();

    juce::String error;
    plugin = format.createInstanceFromDescription (pluginDescription, sampleRate, blockSize, error);

    // JUCE's own error text is appended when it gives one, so the message says why creation
    // failed.
    if (plugin == nullptr)
        throw HostError ("cannot create the plug-in from " + bundlePath
                         + (error.isNotEmpty() ? ": " + error.toStdString() : std::string()));
}

HostedPlugin::~HostedPlugin()
{
    // Ensures resources from a prepare are released before the instance is destroyed with the
    // object.
    release();
}

void HostedPlugin::applyLayout (const std::string& input, const std::string& output, const std::string& sidechain)
{
    // With no layout asked for, the plug-in keeps its own buses and is never asked to accept a
    // layout.
    if (input.empty() && output.empty() && sidechain.empty())
        return;

    // Starts from the current layout, so a bus that is not named keeps its present channel set.
    auto layout = plugin->getBusesLayout();

    const auto assign = [] (juce::Array<juce::AudioChannelSet>& buses, int index, const std::string& name, const char* what)
    {
        if (name.empty())
            return;
        // Asking for a bus the plug-in lacks, such as a sidechain on a plug-in with one input bus,
        // is an error instead of being ignored.
        if (index >= buses.size())
            throw HostError (std::string ("the plug-in has no ") + what + " bus");
        buses.getReference (index) = channelSetFromName (name);
    };

    assign (layout.inputBuses, 0, input, "main input");
    assign (layout.outputBuses, 0, output, "main output");
    // The second input bus is the one treated as the sidechain.
    assign (layout.inputBuses, 1, sidechain, "sidechain input");

    // The layout is read back as well, because setBusesLayout can succeed and still leave a layout
    // different from the one requested.
    if (! plugin->setBusesLayout (layout) || plugin->getBusesLayout() != layout)
        throw HostError (std::string ("the plug-in rejects the layout: input ") + describeLayoutRequest (input)
                         + ", output " + describeLayoutRequest (output)
                         + ", sidechain " + describeLayoutRequest (sidechain));
}

juce::AudioProcessorParameter& HostedPlugin::findParameter (const std::string& key) const
{
    const auto& parameters = plugin->getParameters();
    const auto wanted = normalisedName (key);

    // A key such as "#3" only ever selects by position; if the index is not a plain number in
    // range, the lookup fails without trying names or IDs.
    if (wanted.startsWithChar ('#'))
    {
        const auto indexText = wanted.substring (1);
        if (indexText.containsOnly ("0123456789") && indexText.isNotEmpty())
        {
            const int index = indexText.getIntValue();
            if (index < parameters.size())
                return *parameters[index];
        }
        throw HostError ("unknown parameter '" + key + "'");
    }

    // Names are tried before IDs, so a parameter whose name equals another's ID wins the match.
    for (auto* parameter : parameters)
        if (normalisedName (parameter->getName (1024)) == wanted)
            return *parameter;

    // A host sees numeric IDs only; a JUCE string ID maps to one through the wrapper's hash.
    const auto hashedId = juce::String (wrapperParameterId (juce::String (key)));

    for (auto* parameter : parameters)
    {
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
        {
            const auto id = withId->getParameterID();
            if (id == juce::String (key).trim() || id == hashedId)
                return *parameter;
        }
    }

    throw HostError ("unknown parameter '" + key + "'");
}

void HostedPlugin::setParameter (const std::string& key, const std::string& valueText)
{
    auto& parameter = findParameter (key);
    const auto name = parameter.getName (1024).toStdString();
    const auto text = juce::String (valueText).trim();
    float normalised = 0.0f;

    // Choice parameters accept, in order, one of their own texts, on/off words when there are two
    // steps, or a step index.
    if (isEnumerated (parameter))
    {
        const auto texts = enumeratedValueTexts (parameter);
        const int steps = texts.size();
        int index = -1;

        for (int i = 0; i < steps && index < 0; ++i)
            if (texts[i].trim().equalsIgnoreCase (text))
                index = i;

        // Only two-step parameters take on/true/yes and off/false/no, which map to steps 1 and 0.
        if (index < 0 && steps == 2)
        {
            const auto word = text.toLowerCase();
            if (word == "on" || word == "true" || word == "yes")   index = 1;
            if (word == "off" || word == "false" || word == "no")  index = 0;
        }

        // A bare integer is a step index: for 3 steps, "2" gives index 2 and "3" is out of range.
        if (index < 0 && text.isNotEmpty() && text.containsOnly ("-0123456789"))
        {
            const int number = text.getIntValue();
            if (number < 0 || number >= steps)
                throw HostError ("value " + valueText + " is out of range for " + name + " (0 to "
                                 + std::to_string (steps - 1) + ": " + texts.joinIntoString (", ").toStdString() + ")");
            index = number;
        }

        if (index < 0)
            throw HostError ("'" + valueText + "' is not a value of " + name + " ("
                             + texts.joinIntoString (", ").toStdString() + ")");

        // The index is spread over 0..1 as in enumeratedValueTexts: for 3 steps, index 1 gives 0.5
        // and index 2 gives 1.0.
        normalised = static_cast<float> (index) / static_cast<float> (steps - 1);
    }
    else
    {
        double value = 0.0, low = 0.0, high = 0.0;
        if (! parsePlainNumber (text, value))
            throw HostError ("'" + valueText + "' is not a number (parameter " + name + ")");

        // The range comes from the texts the parameter shows at its two ends, so the value is
        // written in the parameter's own unit.
        const auto [lowText, highText] = continuousRangeTexts (parameter);

        if (parsePlainNumber (lowText, low) && parsePlainNumber (highText, high))
        {
            // Allow for the rounding of the displayed ends.
            const double slack = 1.0e-6 * std::max (1.0, std::abs (high - low));
            // The ends may be in either order; for a range of -24 to 24 the slack is 1e-6 × 48,
            // about 0.00005.
            if (value < std::min (low, high) - slack || value > std::max (low, high) + slack)
                throw HostError ("value " + valueText + " is out of range for " + name + " ("
                                 + lowText.toStdString() + " to " + highText.toStdString() + ")");

            // The plug-in converts the text back to its normalised value, which keeps its own
            // scaling, such as a skewed range.
            normalised = parameter.getValueForText (text);
        }
        else
        {
            // No plain range to check against: take the value as normalised.
            if (value < 0.0 || value > 1.0)
                throw HostError ("value " + valueText + " is out of range for " + name + " (0 to 1)");
            normalised = static_cast<float> (value);
        }
    }

    // The begin/end gesture marks the change as a single edit made by the host, as a DAW does for
    // an automation write.
    parameter.beginChangeGesture();
    // The value is clamped to 0..1 in case getValueForText returns one outside it.
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    parameter.endChangeGesture();
}

void HostedPlugin::loadState (const std::string& file)
{
    const auto stateFile = absoluteFile (file);
    juce::MemoryBlock state;

    if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (state))
        throw HostError ("cannot read state file: " + file);
    // An empty file is refused before the plug-in receives zero bytes of state.
    if (state.isEmpty())
        throw HostError ("state file is empty: " + file);

    // Any error in the contents is left to the plug-in, since setStateInformation reports nothing
    // back.
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

void HostedPlugin::saveState (const std::string& file)
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    const auto stateFile = absoluteFile (file);
    // replaceWithData writes the whole file or reports failure, which becomes an error here.
    if (! stateFile.replaceWithData (state.getData(), state.getSize()))
        throw HostError ("cannot write state file: " + file);
}

void HostedPlugin::prepare (double sampleRate, int blockSize)
{
    // Releasing first keeps each prepareToPlay paired with one releaseResources when prepare is
    // called again.
    release();
    plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    prepared = true;
}

void HostedPlugin::release()
{
    // A never-prepared or already-released plug-in does not get a second releaseResources.
    if (prepared && plugin != nullptr)
        plugin->releaseResources();
    prepared = false;
}

int HostedPlugin::currentLatency() const
{
    // The visitor is called only for a VST3 instance; for any other it leaves component null and
    // the fallback below is used.
    struct ComponentFinder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            component = static_cast<Steinberg::FUnknown*> (client.getIComponentPtr());
        }
        Steinberg::FUnknown* component = nullptr;
    } finder;
    plugin->getExtensions (finder);

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // Any failure to reach IAudioProcessor falls back to the latency the wrapper last reported.
    if (finder.component == nullptr
        || finder.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != Steinberg::kResultOk
        || processor == nullptr)
        return plugin->getLatencySamples();

    const auto latency = static_cast<int> (processor->getLatencySamples());
    // queryInterface added a reference to the processor interface, which is released once the
    // value has been read.
    processor->release();
    return latency;
}
