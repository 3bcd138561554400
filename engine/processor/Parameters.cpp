/*
 * Defines the display names of the choice parameters and builds the eleven host parameters in the
 * order the host lists them. Two helpers wrap float and choice construction, so each parameter is
 * a single call, and both give every ID the same version hint. In each name table, a choice's
 * position is the value the parameter holds, which choiceIndex recovers by truncating the raw
 * float.
 */
#include "engine/processor/Parameters.h"

namespace murmelio
{

// Program defaults to index 1, so a fresh instance starts on TALK.
const juce::StringArray modeNames { "PURE", "TALK", "SHINE", "RETRO", "ROBO" };

const juce::StringArray keyNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// Reordering this table would change what any stored scale index means. The layout's default of 13
// selects AUTO.
const juce::StringArray scaleNames { "CHROMATIC", "MAJOR", "MINOR", "HARMONIC MINOR", "MELODIC MINOR",
                                     "DORIAN", "PHRYGIAN", "LYDIAN", "MIXOLYDIAN", "LOCRIAN",
                                     "MAJOR PENTA", "MINOR PENTA", "BLUES", "AUTO", "AUTO PENTA", "FREE" };

const juce::StringArray sourceNames { "VOICE", "MIDI", "SIDECHAIN" };

namespace
{
// Every parameter ID carries this same version number.
constexpr int parameterVersion = 1;

// The range runs from start to end in steps of interval. For example, mic covers -24 to 24 dB in
// 0.1 dB steps and defaults to 0.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      float start, float end, float interval,
                                                      float defaultValue, const char* label)
{
    // JUCE 8 spells the attributes the same way; 7.0.5 already has AudioParameterFloatAttributes.
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion }, name,
                                                        juce::NormalisableRange<float> (start, end, interval),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const char* name,
                                                        const juce::StringArray& items, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, parameterVersion }, name,
                                                         items, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The order of these arguments is the host's parameter order. Defaults are program TALK,
    // source VOICE, mix 100 %, clarity 0 %, colour 50 %, key C, scale AUTO and on true.
    layout.add (makeChoice ("program", "Program", modeNames, 1),
                makeFloat ("mic", "Mic", -24.0f, 24.0f, 0.1f, 0.0f, "dB"),
                makeFloat ("output", "Output", -40.0f, 10.0f, 0.1f, 0.0f, "dB"),
                makeChoice ("mode", "Source", sourceNames, 0),
                makeFloat ("mix", "Mix", 0.0f, 100.0f, 1.0f, 100.0f, "%"),
                makeFloat ("clarity", "Clarity", 0.0f, 100.0f, 1.0f, 0.0f, "%"),
                makeFloat ("instru", "Sidechain", -24.0f, 24.0f, 0.1f, 0.0f, "dB"),
                makeFloat ("color", "Color", 0.0f, 100.0f, 1.0f, 50.0f, "%"),
                makeChoice ("key", "Key", keyNames, 0),
                makeChoice ("scale", "Scale", scaleNames, 13),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", parameterVersion }, "On", true));
    return layout;
}

} // namespace murmelio
