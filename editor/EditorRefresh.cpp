#include "editor/MurmelioProcessorEditor.h"

#include "engine/dsp/Levels.h"
#include "engine/processor/MurmelioProcessor.h"
#include "engine/processor/Parameters.h"

namespace murmelio
{

namespace
{
constexpr float lightFallPerTick = 0.05f;
constexpr float flashFallPerTick = 0.08f;
constexpr float clipThresholdDb = -1.0f;
constexpr int clipHoldTicks = 30;

/** −40 dB shows nothing, −3 dB full scale. */
float lightScale (float decibels)
{
    return juce::jlimit (0.0f, 1.0f, (decibels + 40.0f) / 37.0f);
}

/** A light jumps up at once and falls by a fixed step per tick. */
void follow (float& level, float target)
{
    level = target > level ? target : juce::jmax (target, level - lightFallPerTick);
}

/** A clip shows for a while after the last level above −1 dB. */
void holdClip (bool& clip, int& hold, float decibels)
{
    if (decibels > clipThresholdDb)
    {
        clip = true;
        hold = clipHoldTicks;
    }
    else if (hold > 0 && --hold == 0)
    {
        clip = false;
    }
}

/** The light and its glow: the light's bounds widened by its width on every side. */
juce::Rectangle<int> glowArea (juce::Rectangle<int> light)
{
    const int w = light.getWidth();
    return { light.getX() - w, light.getY() - w, juce::jmax (0, 3 * w), juce::jmax (0, light.getHeight() + 2 * w) };
}

juce::String detectedKeyText (int detectedKey)
{
    return keyNames[detectedKey % 12] + (detectedKey >= 12 ? " MINOR" : " MAJOR");
}

juce::String scaleText (int scale, int key, int detectedKey)
{
    if (scale == scaleFree)
        return "FREE";
    if (scale == scaleAuto || scale == scaleAutoPenta)
        return scaleNames[scale] + " : " + detectedKeyText (detectedKey);
    if (scale == 0)
        return "CHROMATIC";
    return keyNames[key] + " " + scaleNames[scale];
}

int rawIndex (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return static_cast<int> (state.getRawParameterValue (id)->load());
}
} // namespace

void MurmelioProcessorEditor::timerCallback()
{
    // Program buttons: whoever set the program, the buttons show it.
    const int program = rawIndex (valueTreeState, "program");
    for (int i = 0; i < static_cast<int> (modeButtons.size()); ++i)
        modeButtons[static_cast<size_t> (i)].setToggleState (i == program, juce::dontSendNotification);

    // Menu button: the source, and for VOICE the key and scale.
    const int source = juce::jlimit (0, 2, rawIndex (valueTreeState, "mode"));
    menuButton.setButtonText (source == sourceVoice
                                  ? "VOICE - " + scaleText (rawIndex (valueTreeState, "scale"), rawIndex (valueTreeState, "key"),
                                                            audioProcessor.detectedKey.load())
                                  : sourceNames[source]);

    // Input light: the voice's level after the microphone gain.
    const float mic = valueTreeState.getRawParameterValue ("mic")->load();
    const float inputDb = gainToDecibels (audioProcessor.inputPeak.exchange (0.0f)) + mic;
    follow (inputLevel, lightScale (inputDb));
    holdClip (inputClip, inputClipHold, inputDb);
    repaint (glowArea (inputLedBounds));

    const int active = audioProcessor.activeSource.load();
    if (active != lastSource)
    {
        lastSource = active;
        sourceLabel.setText (sourceNames[juce::jlimit (0, 2, active)], juce::dontSendNotification);
        repaint();
    }

    // The sidechain volume can be turned only while the sidechain plays and the host feeds it.
    sidechainKnob.setEnabled (lastSource == sourceSidechain && audioProcessor.sidechainPresent.load());
    sidechainKnob.setAlpha (sidechainKnob.isEnabled() ? 1.0f : 0.5f);

    // Source light: the gained sidechain, or a flash for MIDI events.
    const float sidechainDb = gainToDecibels (audioProcessor.sidechainPeak.exchange (0.0f));
    const int midiEvents = audioProcessor.midiEventCount.exchange (0);
    midiFlash = midiEvents > 0 ? 1.0f : juce::jmax (0.0f, midiFlash - flashFallPerTick);
    follow (sourceLevel, lightScale (sidechainDb));
    if (midiFlash > sourceLevel)
        sourceLevel = midiFlash;
    holdClip (sourceClip, sourceClipHold, sidechainDb);
    repaint (glowArea (sourceLedBounds));
}

} // namespace murmelio
