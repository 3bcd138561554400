#include "editor/MurmelioProcessorEditor.h"

#include "editor/look/Palette.h"
#include "engine/processor/MurmelioProcessor.h"

#include <cmath>

namespace murmelio
{

namespace
{
int trunc (double value) { return static_cast<int> (value); }

void placeValueBox (juce::Slider& knob, int width, int height)
{
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, width, height);
}

/** A caption above its knob, laid by the framework's own rule for an attached label. The
    framework lays it only when the knob moves, but its height follows the look's font, which
    follows the width: attached again on every resize, which lays it at once, it depends on
    the width alone, not on the sizes the window had before. */
void placeCaption (juce::Label& caption)
{
    if (auto* knob = caption.getAttachedComponent())
        caption.attachToComponent (knob, false);
}

/** A light half-way between the drawn panel's left edge and a point just inside the knob's left side. */
juce::Rectangle<int> lightBeside (const juce::Component& knob, float panelLeft, int size)
{
    const int half = size / 2;
    const int centreX = static_cast<int> (std::round ((static_cast<float> (knob.getWidth()) * 31.0f / 300.0f
                                                       + static_cast<float> (knob.getX()) + panelLeft) * 0.5f));
    const int centreY = knob.getY() - trunc (knob.getWidth() * -0.4);
    return { centreX - half, centreY - half, size, size };
}
} // namespace

// Everything follows the width W; the height H follows from the fixed ratio.
void MurmelioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    audioProcessor.editorSize = { W, H };
    backgroundCache = {};

    const double u = (W / 8) * 0.8;          // the unit: an outer knob's side
    const double m = (W - 8 * u) / 9;        // the margin between columns
    const int c = trunc (H * 0.233);
    const int g = trunc (W * 0.08);
    const int h = trunc (u * 0.37);
    const int k = trunc (m * 2.6);
    const int s = trunc (u);
    const int r = trunc ((s + c) + (m + m));
    const int x2 = trunc (W - m * 2.6 - u);
    const int d = trunc (u * -0.02);

    look.fontHeight = static_cast<float> (W) * 0.013f;

    const auto w = static_cast<float> (W), hf = static_cast<float> (H);
    backgroundGradient = juce::ColourGradient (accentColour, w * 0.25f, hf * 0.06f, deepColour, w * 0.85f, hf * 0.99f, true);
    panelGradient = juce::ColourGradient (juce::Colour (0xFFA5B4BC), w * 0.3f, hf * 0.15f,
                                          juce::Colour (0xFF191A1A), w * 0.75f, hf * 1.1f, true);

    menuButton.setBounds (trunc (W * 0.5 - W * 0.125), trunc (c * 0.08 - h * 0.1), trunc (W * 0.25), trunc (h * 1.2));
    onButton.setBounds (trunc (W * 0.92), trunc (c * 0.08), h, h);

    // The captions sit on their knobs, so the MIC caption's corner is known only now.
    micKnob.setBounds (k, c - d, s, s);
    sidechainKnob.setBounds (k, r - d, s, s);
    outputKnob.setBounds (x2, c - d, s, s);
    mixKnob.setBounds (x2, r - d, s, s);
    for (auto* caption : { &micLabel, &sourceLabel, &outputLabel, &mixLabel })
        placeCaption (*caption);
    const int Lx = micLabel.getX(), Ly = micLabel.getY();

    panelInset = trunc (k * 0.174);
    panelBounds = { Lx, Ly, s + x2 - Lx, s + r - Ly };

    for (int i = 0; i < static_cast<int> (modeButtons.size()); ++i)
        modeButtons[static_cast<size_t> (i)].setBounds (trunc (((i - 2) * 1.1 - 0.5) * g + W * 0.5), trunc (Ly - u * 0.1), g, g / 2);

    const int big = trunc (2 * u);
    colorKnob.setBounds (trunc ((k + s) + m * 0.5), trunc (u * 0.6 + Ly), big, big);
    screenBox.setBounds (trunc (W * 0.5 - u), trunc (u * 0.43 + Ly), big, big);
    clarityKnob.setBounds (trunc (x2 - m * 0.5 - 2 * u), colorKnob.getY(), big, big);
    placeCaption (colorLabel);
    placeCaption (clarityLabel);
    screen.setBounds (screenBox.getBounds());

    placeValueBox (colorKnob, trunc (u * 0.85), trunc (u * 0.4));
    placeValueBox (clarityKnob, trunc (u * 0.85), trunc (u * 0.4));
    for (auto* knob : { &outputKnob, &mixKnob, &sidechainKnob, &micKnob })
        placeValueBox (*knob, trunc (u * 0.7), trunc (u * 0.2));

    const int lightSize = trunc ((W / 8) * 0.8 * 0.13);
    const auto panelLeft = static_cast<float> (panelBounds.getX() - 3 * panelInset);
    inputLedBounds = lightBeside (micKnob, panelLeft, lightSize);
    sourceLedBounds = lightBeside (sidechainKnob, panelLeft, lightSize);
}

} // namespace murmelio
