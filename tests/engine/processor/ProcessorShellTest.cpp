/*
 * Checks the processor's fixed answers to the host: name, MIDI flags, buses, the single host
 * program, accepted bus layouts, and saving and restoring state. Restoring must bring back the
 * saved parameter values and clamp out-of-range values into each range. Truncated, empty,
 * unparseable or foreign data must leave a fresh instance at its defaults.
 */
#include "engine/processor/MurmelioProcessor.h"

#include <gtest/gtest.h>

using namespace murmelio;

using Set = juce::AudioChannelSet;

TEST (ProcessorShell, AnswersTheHost)
{
    MurmelioProcessor processor;
    EXPECT_EQ (processor.getName(), "Murmelio Demo");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());

    EXPECT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    // The sidechain bus exists but starts disabled, with stereo as its default layout.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
    EXPECT_EQ (processor.getBus (true, 1)->getDefaultLayout(), Set::stereo());
}

TEST (ProcessorShell, HostProgramRequestsChangeNothing)
{
    MurmelioProcessor processor;
    // Host program calls change nothing: there is one program named Default, and the "program"
    // parameter keeps its default of 1.
    processor.setCurrentProgram (2);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.parameters.getRawParameterValue ("program")->load(), 1.0f);
}

TEST (ProcessorShell, SupportsMonoAndStereoMainBusesAndSidechains)
{
    MurmelioProcessor processor;
    // The main input and output may each be mono or stereo, and the sidechain disabled, mono or
    // stereo. A disabled main input, surround or quad sets, and two discrete channels are
    // rejected.
    const struct { Set in, out, sidechain; bool supported; } cases[] = {
        { Set::mono(), Set::stereo(), Set::disabled(), true },
        { Set::stereo(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::create5point1(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::quadraphonic(), false },
        { Set::disabled(), Set::stereo(), Set::disabled(), false },
        { Set::discreteChannels (2), Set::stereo(), Set::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        // Input bus 1 is the sidechain, matching the bus order checked above.
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }
}

TEST (ProcessorShell, StateRoundTripRestoresParametersAndIgnoresForeignData)
{
    MurmelioProcessor source;
    const struct { const char* id; float value; } settings[] = {
        { "program", 3 }, { "mic", 6.5f }, { "mode", 2 }, { "mix", 40 }, { "scale", 15 }, { "on", 0 },
    };
    for (const auto& s : settings)
    {
        auto* p = source.parameters.getParameter (s.id);
        // Values are set in normalised form as a host would, while the restore check compares
        // plain values.
        p->setValueNotifyingHost (p->getNormalisableRange().convertTo0to1 (s.value));
    }
    juce::MemoryBlock state;
    source.getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    MurmelioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    for (const auto& s : settings)
        EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue (s.id)->load(), s.value) << s.id;

    // Truncated, empty, garbage and foreign states leave a fresh instance at its defaults.
    juce::MemoryBlock foreign;
    // A well-formed binary state whose root tag belongs to a different plugin.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), foreign);
    const juce::String garbage ("\x01\x02 not a state at all");
    const struct { const void* data; int size; } bad[] = {
        { state.getData(), static_cast<int> (state.getSize()) / 2 },
        { nullptr, 0 },
        { garbage.toRawUTF8(), static_cast<int> (garbage.getNumBytesAsUTF8()) },
        { foreign.getData(), static_cast<int> (foreign.getSize()) },
    };
    for (const auto& b : bad)
    {
        MurmelioProcessor fresh;
        fresh.setStateInformation (b.data, b.size);
        // Program 1 and mix 100 are the layout defaults that a fresh instance keeps.
        EXPECT_FLOAT_EQ (fresh.parameters.getRawParameterValue ("program")->load(), 1.0f);
        EXPECT_FLOAT_EQ (fresh.parameters.getRawParameterValue ("mix")->load(), 100.0f);
    }
}

TEST (ProcessorShell, OutOfRangeStateValuesAreClamped)
{
    // Builds a state by hand: a Parameters root with PARAM children carrying id and value
    // attributes.
    juce::XmlElement xml ("Parameters");
    auto* mic = xml.createNewChildElement ("PARAM");
    mic->setAttribute ("id", "mic");
    mic->setAttribute ("value", 99.0);
    auto* scale = xml.createNewChildElement ("PARAM");
    scale->setAttribute ("id", "scale");
    scale->setAttribute ("value", -7.0);
    auto* nan = xml.createNewChildElement ("PARAM");
    nan->setAttribute ("id", "mix");
    nan->setAttribute ("value", "nan");
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (xml, data);

    MurmelioProcessor processor;
    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    // 99 dB clamps to the mic range's top of 24, and −7 clamps scale to 0. A value of "nan" leaves
    // mix at its default of 100.
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("mic")->load(), 24.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("scale")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("mix")->load(), 100.0f);
}
