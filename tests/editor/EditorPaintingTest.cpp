#include "tests/editor/EditorProbe.h"
#include "tests/editor/OnScreen.h"
#include "tests/editor/Pixels.h"
#include "tests/editor/ReferencePictures.h"
#include "tests/editor/display/TalkScreenRig.h"

#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace murmelio;

namespace
{
/** What the audio thread has published when the window ticks, and what the user does to it. */
struct WindowState
{
    const char* name;
    int source;             // `mode` and the active source
    bool sidechainPresent;
    float inputPeak, sidechainPeak;
    int midiEvents;
    bool on = true;
    bool sounding = false;  // the mouth shows a sung vowel
    const char* knobUnderTheMouse = nullptr;
};

// A sung vowel's bands, its formants shaping the lips half-way to the corners: the display's
// state is set, not analysed, so that the window's pictures do not depend on its ticks.
const MouthBands vowelBands { 0.20f, 0.28f, 0.36f, 0.42f, 0.46f, 0.48f, 0.50f, 0.52f, 0.56f, 0.62f, 0.70f,
                              0.78f, 0.84f, 0.88f, 0.90f, 0.88f, 0.82f, 0.72f, 0.60f, 0.50f, 0.44f, 0.40f,
                              0.36f, 0.30f, 0.24f, 0.18f, 0.14f, 0.11f, 0.09f, 0.07f, 0.06f, 0.05f };

const WindowState windowStates[] = {
    { "idle", 0, false, 0.0f, 0.0f, 0 },
    { "voice-sounding", 0, true, 0.2f, 0.6f, 0, true, true },
    { "switch-off", 0, false, 0.0f, 0.0f, 0, false },
    { "mouse-on-mic", 0, false, 0.0f, 0.0f, 0, true, false, "mic" },
    { "midi-flash", 1, false, 0.1f, 0.0f, 3 },
    { "sidechain-live", 2, true, 0.1f, 0.3f, 0 },
    { "sidechain-dimmed", 2, false, 0.1f, 0.0f, 0 },
};

void showState (MurmelioProcessor& processor, MurmelioProcessorEditor& editor, const WindowState& state)
{
    setFromHost (processor, "mode", static_cast<float> (state.source));
    setFromHost (processor, "on", state.on ? 1.0f : 0.0f);
    processor.activeSource = state.source;
    processor.sidechainPresent = state.sidechainPresent;
    processor.voiceActive = state.sounding;
    processor.detectedKey = 21;   // A minor, shown under the default scale AUTO
    processor.inputPeak = state.inputPeak;
    processor.sidechainPeak = state.sidechainPeak;
    processor.midiEventCount = state.midiEvents;
    editor.timerCallback();
}

/** The whole window, as a host shows it, and where its small details lie. */
struct WindowPicture
{
    juce::Image image;
    juce::Rectangle<int> logo, onOff;
};

WindowPicture renderWindow (int width, const WindowState& state)
{
    MurmelioProcessor processor;
    processor.editorSize.width = width;
    OpenEditor editor (processor);
    editor->stopTimer();   // the refresh runs when the test says
    auto probe = editor.probe();
    showState (processor, *editor, state);

    std::optional<OnScreen> screen;
    if (state.knobUnderTheMouse != nullptr)
    {
        screen.emplace (*editor);
        auto& knob = probe.knob (state.knobUnderTheMouse);
        screen->hover (knob, { knob.getWidth() * 0.5f, knob.getWidth() * 0.4f });
    }

    MouthBands closed {};
    auto& mouth = dynamic_cast<TalkScreen&> (probe.screen());
    if (state.sounding)
        TalkScreenProbe { mouth }.setState (vowelBands, vowelBands, 1.0f, 0.55f);
    else
        TalkScreenProbe { mouth }.setState (closed, closed, 1.0f, 0.0f);   // as a window opens

    const auto& menuButton = probe.menuButton();
    return { editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
             { 0, 0, menuButton.getX(), menuButton.getBottom() + 2 },
             probe.onButton().getBounds().expanded (4) };
}

/** The editor's own painting, without its children, on a transparent image. */
juce::Image paintOnly (MurmelioProcessorEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}
} // namespace

// The window in the states that matter, at the default width, and sounding at the smallest
// and the largest, against the references. The whole window is compared at the smallest
// window's scale (panel, bezel, knobs, lights, logo), the logo and the switch also at full
// size: the switch's picture is too small a share of the window to tell in it.
TEST (EditorPainting, RendersTheStatesThatMatterLikeTheirReferences)
{
    const std::string atEverySize = "voice-sounding";
    for (const auto& state : windowStates)
    {
        for (const int width : { 450, 900, 1800 })
        {
            if (width != 900 && state.name != atEverySize)
                continue;
            SCOPED_TRACE (std::string (state.name) + " at " + std::to_string (width));
            const auto picture = renderWindow (width, state);
            ASSERT_EQ (picture.image.getWidth(), width);
            const auto size = "window-" + std::to_string (width);
            writePicture (picture.image, size + "-" + state.name + ".png");
            expectLikeReference (boxReduced (picture.image, width / 450), size + "-" + state.name);
            // The details look the same in every state but the switch's own.
            expectLikeReference (picture.image.getClippedImage (picture.logo), size + "-detail-logo");
            expectLikeReference (picture.image.getClippedImage (picture.onOff), size + (state.on ? "-detail-switch-on" : "-detail-switch-off"));
        }
    }
}

TEST (EditorPainting, CoversEveryPixelAndShowsTheBackgroundGradientEnds)
{
    for (const int width : { 450, 900, 1800 })
    {
        MurmelioProcessor processor;
        processor.editorSize.width = width;
        OpenEditor editor (processor);
        const auto image = paintOnly (*editor);
        SCOPED_TRACE (width);

        int uncovered = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                uncovered += image.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_EQ (uncovered, 0) << width;

        // The gradient's centre lies under the panel in the smallest window.
        const auto w = static_cast<float> (editor->getWidth()), h = static_cast<float> (editor->getHeight());
        if (width >= 900)
        {
            expectNear (pixelAt (image, w * 0.25f, h * 0.06f), accentColour, 3, "gradient centre");
        }
        expectNear (pixelAt (image, w * 0.85f, h * 0.99f - 1.0f), deepColour, 3, "gradient edge");
    }
}

TEST (EditorPainting, LightColoursFollowLevelClipAndMidiFlash)
{
    const juce::Colour bezel (0xFF191A1A), red (0xFFEE3A68), orange (0xFFFA9660), green (0xFF70D6A0);
    struct Case { const char* what; bool sourceLight; float level, flash; bool clip; juce::Colour colour; float alpha; };
    const Case cases[] = {
        { "clipping, whatever the level", false, 0.2f, 0.0f, true, red, 1.0f },
        { "above 0.75", false, 0.76f, 0.0f, false, orange, 0.988f },
        { "0.75 is still green", false, 0.75f, 0.0f, false, green, 0.975f },
        { "dark but never off", false, 0.0f, 0.0f, false, green, 0.15f },
        { "the tick of a MIDI event", true, 1.0f, 1.0f, false, accentColour, 1.0f },
        { "a MIDI flash while clipping", true, 1.0f, 1.0f, true, accentColour, 1.0f },
        { "the tick after: its own colour", true, 0.95f, 0.92f, false, orange, 1.0f },
        { "no flash: the ordinary rules", true, 0.5f, 0.0f, false, green, 0.65f },
    };

    MurmelioProcessor processor;
    processor.editorSize.width = 1800;   // lights of 23 pixels
    OpenEditor editor (processor);
    auto probe = editor.probe();

    for (const auto& c : cases)
    {
        probe.inputLevel() = c.sourceLight ? 0.0f : c.level;
        probe.inputClip() = c.sourceLight ? false : c.clip;
        probe.sourceLevel() = c.sourceLight ? c.level : 0.0f;
        probe.sourceClip() = c.sourceLight ? c.clip : false;
        probe.midiFlash() = c.flash;
        const auto image = paintOnly (*editor);

        // The body's gradient starts, brightened, three tenths down the light: of the four
        // colours the light can take, the expected one is nearest there.
        const auto light = (c.sourceLight ? probe.sourceLedBounds() : probe.inputLedBounds()).toFloat();
        const auto seen = pixelAt (image, light.getCentreX(), light.getY() + light.getHeight() * 0.3f);
        const auto lit = [&] (juce::Colour colour) { return bezel.overlaidWith (colour.withAlpha (c.alpha).brighter (0.5f)); };
        const auto distance = [&] (juce::Colour colour)
        {
            const auto e = lit (colour);
            return std::abs (seen.getRed() - e.getRed()) + std::abs (seen.getGreen() - e.getGreen()) + std::abs (seen.getBlue() - e.getBlue());
        };
        for (const auto other : { red, orange, green, accentColour })
        {
            if (other == c.colour)
                continue;
            EXPECT_LT (distance (c.colour), distance (other)) << c.what << ": " << hex (seen);
        }
        expectNear (seen, lit (c.colour), 24, c.what);
    }
}

TEST (EditorPainting, GlowShowsOnlyAboveAThirdOfFullAlpha)
{
    MurmelioProcessor processor;
    processor.editorSize.width = 1800;
    OpenEditor editor (processor);
    auto probe = editor.probe();
    const auto light = probe.inputLedBounds().toFloat();
    const float beside = light.getX() - light.getWidth() * 0.5f, middle = light.getCentreY();

    const auto besideTheLight = [&] (float level)
    {
        probe.inputLevel() = level;
        return pixelAt (paintOnly (*editor), beside, middle);
    };
    const auto dark = besideTheLight (0.0f);
    EXPECT_EQ (besideTheLight (0.2f), dark) << "alpha 0.26: no glow";
    EXPECT_NE (besideTheLight (0.25f), dark) << "alpha 0.325: glow";
}

TEST (EditorPainting, CachedLayersMatchDirectPaintingAtEveryPixelScale)
{
    MurmelioProcessor processor;
    OpenEditor editor (processor);
    auto probe = editor.probe();

    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const int w = juce::roundToInt (static_cast<float> (editor->getWidth()) * scale);
        const int h = juce::roundToInt (static_cast<float> (editor->getHeight()) * scale);
        juce::Image cached (juce::Image::RGB, w, h, true), direct (juce::Image::RGB, w, h, true);
        {
            juce::Graphics g (cached);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor->paint (g);
        }
        {
            juce::Graphics g (direct);
            g.addTransform (juce::AffineTransform::scale (scale));
            probe.paintBackground (g);
        }

        // Below the logo and away from the lights, the window is the cached layers alone.
        const auto lights = probe.inputLedBounds().getUnion (probe.sourceLedBounds()).expanded (probe.inputLedBounds().getWidth() + 2);
        int differing = 0;
        for (int y = juce::roundToInt (static_cast<float> (probe.panelBounds().getY()) * scale); y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                if (lights.contains (juce::roundToInt (static_cast<float> (x) / scale), juce::roundToInt (static_cast<float> (y) / scale)))
                    continue;
                const auto a = cached.getPixelAt (x, y), b = direct.getPixelAt (x, y);
                differing += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) > 3 ? 1 : 0;
            }
        }
        EXPECT_EQ (differing, 0);
    }
}
