#pragma once

#include "engine/pitch/ScaleMasks.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace murmelio
{

// Name tables of the choice parameters; index = the choice's value.
extern const juce::StringArray modeNames;   // the five programs
extern const juce::StringArray keyNames;    // pitch class from C
extern const juce::StringArray scaleNames;  // 0..12 fixed, 13 AUTO, 14 AUTO PENTA, 15 FREE
extern const juce::StringArray sourceNames; // 0 VOICE, 1 MIDI, 2 SIDECHAIN

// Source indices the engine and the window branch on; the scale indices are the pitch room's.
enum SourceIndex { sourceVoice = 0, sourceMidi = 1, sourceSidechain = 2 };

/** A choice parameter's raw value as its index (the value truncated). */
inline int choiceIndex (const std::atomic<float>* value) noexcept
{
    return static_cast<int> (value->load (std::memory_order_relaxed));
}

/** The eleven host parameters, in the host's order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace murmelio
