/*
 * Pins the parameter layout the host sees: ids, names, units, ranges, steps, defaults and choice
 * counts, checked row by row against a table. It also checks the choice name tables and how
 * requested values snap to each range's interval.
 */
#include "engine/processor/MurmelioProcessor.h"
#include "engine/processor/Parameters.h"

#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
// One expected parameter. start, end and interval describe its NormalisableRange, and defaultValue
// is in plain units.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
    const char* label;
    int numChoices; // 0 for float and boolean parameters
};

// Order matters, because the test matches rows to the host's parameter list by position.
const ParameterRow expectedLayout[] = {
    { "program", "Program", 0, 4, 1, 1, "", 5 },
    { "mic", "Mic", -24, 24, 0.1f, 0, "dB", 0 },
    { "output", "Output", -40, 10, 0.1f, 0, "dB", 0 },
    { "mode", "Source", 0, 2, 1, 0, "", 3 },
    { "mix", "Mix", 0, 100, 1, 100, "%", 0 },
    { "clarity", "Clarity", 0, 100, 1, 0, "%", 0 },
    { "instru", "Sidechain", -24, 24, 0.1f, 0, "dB", 0 },
    { "color", "Color", 0, 100, 1, 50, "%", 0 },
    { "key", "Key", 0, 11, 1, 0, "", 12 },
    { "scale", "Scale", 0, 15, 1, 13, "", 16 },
    { "on", "On", 0, 1, 1, 1, "", 0 },
};
} // namespace

TEST (ParameterLayout, HostSeesTheElevenParametersInOrderWithTheirRangesAndDefaults)
{
    MurmelioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), static_cast<int> (std::size (expectedLayout)));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = expectedLayout[i];
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.label);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
        // Both the live value and the declared default, converted back from 0..1, must equal the
        // plain default.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), row.defaultValue);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            EXPECT_EQ (choice->choices.size(), row.numChoices);
        else
            EXPECT_EQ (row.numChoices, 0);
    }
    // Index 10 is "on", a boolean with no choice list.
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[10]), nullptr);
}

TEST (ParameterLayout, ChoiceItemsAreTheNameTables)
{
    EXPECT_EQ (modeNames.joinIntoString (","), "PURE,TALK,SHINE,RETRO,ROBO");
    EXPECT_EQ (keyNames.joinIntoString (","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_EQ (scaleNames.joinIntoString (","),
               "CHROMATIC,MAJOR,MINOR,HARMONIC MINOR,MELODIC MINOR,DORIAN,PHRYGIAN,LYDIAN,MIXOLYDIAN,"
               "LOCRIAN,MAJOR PENTA,MINOR PENTA,BLUES,AUTO,AUTO PENTA,FREE");
    EXPECT_EQ (sourceNames.joinIntoString (","), "VOICE,MIDI,SIDECHAIN");

    MurmelioProcessor processor;
    auto* scale = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("scale"));
    ASSERT_NE (scale, nullptr);
    EXPECT_EQ (scale->choices, scaleNames);
    // Default index 13 of the scale list is AUTO.
    EXPECT_EQ (scale->getCurrentChoiceName(), "AUTO");
}

TEST (ParameterLayout, DecibelControlsMoveInTenthsAndPercentagesInWholeSteps)
{
    MurmelioProcessor processor;
    // Each request snaps to its range's interval: 3.04 dB becomes 3.0, 0.26 becomes 0.3, 49.6 %
    // becomes 50 and 99.5 % rounds up to 100.
    const struct { const char* id; float request; float expected; } cases[] = {
        { "mic", 3.04f, 3.0f },   { "mic", -23.96f, -24.0f }, { "output", -39.94f, -39.9f },
        { "instru", 0.26f, 0.3f }, { "mix", 49.6f, 50.0f },   { "color", 12.4f, 12.0f },
        { "clarity", 99.5f, 100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.parameters.getParameter (c.id);
        const auto& range = p->getNormalisableRange();
        // The value goes in normalised, the same way a host sets it.
        p->setValueNotifyingHost (range.convertTo0to1 (c.request));
        // The 1e-4 tolerance allows for tenths such as −39.9 not being exact in float.
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.id)->load(), c.expected, 1e-4f);
    }
}
