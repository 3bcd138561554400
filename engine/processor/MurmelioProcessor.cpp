/*
 * Sets up the plug-in: a stereo main input and output, an optional stereo sidechain, and the
 * parameter tree. It caches raw atomic pointers for each parameter in `values`, so the audio code
 * reads settings without lookups. It answers the host's fixed queries and saves and restores the
 * parameter values as XML. A 100 ms message-thread timer applies source switches and latency
 * changes that other code posts through pendingSourceSwitch and pendingLatency.
 */
#include "engine/processor/MurmelioProcessor.h"

#include "engine/processor/Parameters.h"
#include "editor/MurmelioProcessorEditor.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
// Posted source switches and latency changes take effect within about a tenth of a second.
constexpr int timerIntervalMs = 100;

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    // Asserts in debug builds that the id exists in the parameter layout.
    jassert (value != nullptr);
    return value;
}
} // namespace

//==============================================================================
MurmelioProcessor::MurmelioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // Looked up once here so later reads are plain atomic loads.
    values.program = rawParameter (parameters, "program");
    values.mic = rawParameter (parameters, "mic");
    values.output = rawParameter (parameters, "output");
    values.mode = rawParameter (parameters, "mode");
    values.mix = rawParameter (parameters, "mix");
    values.clarity = rawParameter (parameters, "clarity");
    values.instru = rawParameter (parameters, "instru");
    values.color = rawParameter (parameters, "color");
    values.key = rawParameter (parameters, "key");
    values.scale = rawParameter (parameters, "scale");
    values.on = rawParameter (parameters, "on");

    // The timer starts here and is stopped in the destructor before the members it touches are
    // destroyed.
    startTimer (timerIntervalMs);
}

MurmelioProcessor::~MurmelioProcessor()
{
    stopTimer();
}

//==============================================================================
const juce::String MurmelioProcessor::getName() const { return "Murmelio Demo"; }
void MurmelioProcessor::releaseResources() {}
double MurmelioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MurmelioProcessor::acceptsMidi() const { return true; }
bool MurmelioProcessor::producesMidi() const { return false; }

// The editor gets both the processor and the parameter tree; the host owns the returned pointer.
juce::AudioProcessorEditor* MurmelioProcessor::createEditor() { return new MurmelioProcessorEditor (*this, parameters); }
bool MurmelioProcessor::hasEditor() const { return true; }

// One host program. The five sound programs are the `program` parameter, so the host's
// program calls are answered but change nothing. The program carries a name because
// VST3 validators reject a program list whose entries have none.
int MurmelioProcessor::getNumPrograms() { return 1; }
int MurmelioProcessor::getCurrentProgram() { return 0; }
void MurmelioProcessor::setCurrentProgram (int) {}
const juce::String MurmelioProcessor::getProgramName (int) { return "Default"; }
void MurmelioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
// Saved state: the parameter values only. The window size and whether a source was
// decided are deliberately left out, so a reloaded project keeps its sound settings
// (the source included, as the `mode` parameter) and nothing else.
void MurmelioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState gives a copy of the tree, so the XML is built from a snapshot rather than the live
    // state.
    const auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void MurmelioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Empty data, or XML whose tag is not the tree's type, leaves every parameter as it is.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // Only known parameters with a finite value are taken, clamped to their range;
    // anything else in the data is ignored.
    for (auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            continue;

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (child->getStringAttribute ("id")));
        if (parameter == nullptr)
            continue;

        const auto plain = static_cast<float> (child->getDoubleAttribute ("value"));
        if (! std::isfinite (plain))
            continue;

        const auto& range = parameter->getNormalisableRange();
        // The value is clamped, then snapped to the range's step, then normalised. Example: 7.4 on
        // a 0..2 range with step 1 becomes 2.
        const auto legal = range.snapToLegalValue (juce::jlimit (range.start, range.end, plain));
        parameter->setValueNotifyingHost (range.convertTo0to1 (legal));
    }
}

//==============================================================================
bool MurmelioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! isMonoOrStereo (layouts.getMainOutputChannelSet()))
        return false;
    if (! isMonoOrStereo (layouts.getMainInputChannelSet()))
        return false;
    // The sidechain bus is checked only when it exists and is enabled (non-zero channels).
    if (layouts.inputBuses.size() >= 2 && layouts.inputBuses[1].size() > 0
        && ! isMonoOrStereo (layouts.inputBuses[1]))
        return false;
    return true;
}

//==============================================================================
void MurmelioProcessor::timerCallback()
{
    // exchange(-1) reads and clears in one step, so a posted switch is applied once; −1 means
    // nothing is pending.
    const int source = pendingSourceSwitch.exchange (-1);
    if (source >= 0)
    {
        if (auto* mode = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("mode")))
        {
            // Nothing is written when the index already matches; the gesture lets hosts record the
            // change as one automation edit.
            if (mode->getIndex() != source)
            {
                const auto& range = mode->getNormalisableRange();
                mode->beginChangeGesture();
                mode->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (source))));
                mode->endChangeGesture();
            }
        }
    }

    const int latency = pendingLatency.exchange (-1);
    // The latency is reported from the message thread, through reportLatency.
    if (latency >= 0)
        reportLatency (latency);
}

//==============================================================================
int MurmelioProcessor::latencyForSource (int source) const noexcept
{
    // Lookahead counts only for the voice source and is scaled by decimationFactor. Example: a
    // lookahead of 64 with a factor of 4 gives 256, plus whatever the engine adds.
    return (source == sourceVoice ? lookaheadSamples * decimationFactor : 0) + engine.getAddedLatency();
}

} // namespace murmelio

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Entry point through which the host creates the processor; the host owns it.
    return new murmelio::MurmelioProcessor();
}
