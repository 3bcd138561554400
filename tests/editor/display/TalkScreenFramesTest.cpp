#include "tests/editor/ReferencePictures.h"
#include "tests/editor/display/TalkScreenRig.h"
#include "tests/support/Signals.h"

#include "editor/look/Palette.h"
#include "engine/dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace murmelio;

// Frames of the display painted over a stand-in of the window's bezel, at the smallest
// (89 px, window width 450) and the largest (360 px, width 1800) display, written as PNG
// strips to the build tree for a look.
namespace
{
// The window paints a bezel picture 1.046 / 0.87 times the display's side around it.
struct Stage
{
    explicit Stage (int displaySide)
        : canvas (displaySide + 2 * (static_cast<int> (std::ceil (displaySide * (1.046 / 0.87 - 1.0) * 0.5)) + 4)),
          backdrop (juce::Image::ARGB, canvas, canvas, true)
    {
        juce::Graphics g (backdrop);
        const float c = static_cast<float> (canvas) * 0.5f;
        g.setGradientFill (juce::ColourGradient (accentColour, 0.0f, 0.0f, deepColour, c * 2.0f, c * 2.0f, false));
        g.fillAll();
        const float bezel = static_cast<float> (displaySide) * 1.046f / 0.87f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF5A5C5E), c, c - bezel * 0.5f,
                                                 juce::Colour (0xFF1C1D1E), c, c + bezel * 0.5f, false));
        g.fillEllipse (c - bezel * 0.5f, c - bezel * 0.5f, bezel, bezel);
        const float glass = static_cast<float> (displaySide) * 0.96f;
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3B3F46), c, c - glass * 0.3f,
                                                 juce::Colour (0xFF101114), c, c + glass * 0.5f, true));
        g.fillEllipse (c - glass * 0.5f, c - glass * 0.5f, glass, glass);
    }

    /** The display painted over the backdrop, into an image the next paint reuses. */
    const juce::Image& paint (TalkScreen& screen, int width, int height)
    {
        {
            const juce::Image::BitmapData from (backdrop, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < canvas; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), static_cast<size_t> (canvas * from.pixelStride));
        }
        juce::Graphics g (frame);
        g.setOrigin ((canvas - width) / 2, (canvas - height) / 2);
        g.reduceClipRegion (0, 0, width, height);
        screen.paint (g);
        return frame;
    }

    int canvas; // even margins, so that the display's centre is the canvas's
    juce::Image backdrop;
    juce::Image frame { juce::Image::ARGB, canvas, canvas, true };
};

/** Pixels farther out than `radius` from the display's centre whose colour differs from the
    backdrop's by more than `tolerance` in some channel. */
int changedBeyond (const Stage& stage, const juce::Image& frame, float radius, int tolerance = 0)
{
    const juce::Image::BitmapData now (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData before (stage.backdrop, juce::Image::BitmapData::readOnly);
    const float c = static_cast<float> (stage.canvas) * 0.5f;
    int changed = 0;
    for (int y = 0; y < stage.canvas; ++y)
    {
        // Pixels whose centres lie within the radius on this row are skipped.
        const float dy = static_cast<float> (y) + 0.5f - c;
        const float halfChord = radius > std::abs (dy) ? std::sqrt (radius * radius - dy * dy) : -1.0f;
        const juce::uint8* a = now.getLinePointer (y);
        const juce::uint8* b = before.getLinePointer (y);
        for (int x = 0; x < stage.canvas; ++x)
        {
            if (std::abs (static_cast<float> (x) + 0.5f - c) <= halfChord)
                continue;
            for (int k = 0; k < now.pixelStride; ++k)
                if (std::abs (a[x * now.pixelStride + k] - b[x * now.pixelStride + k]) > tolerance)
                {
                    ++changed;
                    break;
                }
        }
    }
    return changed;
}

/** The display paints nothing beyond its clip circle (0.9 R), and nothing visible beyond the
    lips' reach (0.72 R, plus a pixel of antialiasing): the framework's rasteriser may leave a
    stray 1/255 of coverage next to a thin outline, so one level of difference is allowed there. */
void expectInsideTheLips (const Stage& stage, const juce::Image& frame, float r, int tick)
{
    EXPECT_EQ (changedBeyond (stage, frame, 0.9f * r), 0) << "tick " << tick;
    EXPECT_EQ (changedBeyond (stage, frame, 0.72f * r + 1.5f, 2), 0) << "tick " << tick;
}

/** The black opening's greatest height over the columns, and how far from the middle it is. */
struct Opening
{
    float height = 0.0f; // × R
    float at = 0.0f;     // × R
};

Opening measureOpening (const Stage& stage, const juce::Image& frame, float r)
{
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    Opening widest;
    for (int x = 0; x < stage.canvas; ++x)
    {
        int height = 0;
        for (int y = 0; y < stage.canvas; ++y)
        {
            const auto p = pixels.getPixelColour (x, y);
            height += p.getRed() + p.getGreen() + p.getBlue() < 30 ? 1 : 0;
        }
        if (static_cast<float> (height) > widest.height * r)
            widest = { static_cast<float> (height) / r, std::abs (static_cast<float> (x) + 0.5f - static_cast<float> (stage.canvas) * 0.5f) / r };
    }
    return widest;
}

/** Frames side by side, five to a row. */
juce::Image sheetOf (const std::vector<juce::Image>& frames)
{
    const int w = frames.front().getWidth();
    const int h = frames.front().getHeight();
    const int columns = std::min (5, static_cast<int> (frames.size()));
    const int rows = (static_cast<int> (frames.size()) + columns - 1) / columns;
    juce::Image sheet (juce::Image::ARGB, w * columns, h * rows, true);
    juce::Graphics g (sheet);
    for (int i = 0; i < static_cast<int> (frames.size()); ++i)
        g.drawImageAt (frames[static_cast<size_t> (i)], w * (i % columns), h * (i / columns));
    return sheet;
}

/** Writes frames as one PNG, five to a row. */
void saveFrames (const std::vector<juce::Image>& frames, const juce::String& name)
{
    const auto file = juce::File (MURMELIO_FRAMES_DIR).getChildFile (name + ".png");
    ASSERT_TRUE (writePng (sheetOf (frames), file)) << file.getFullPathName();
}

/** The square that holds the lips (0.72 R of the centre) and a pixel or two of their edges. */
juce::Image lipsOf (const Stage& stage, const juce::Image& frame, float r)
{
    const int half = static_cast<int> (std::ceil (0.75f * r));
    return frame.getClippedImage ({ stage.canvas / 2 - half, stage.canvas / 2 - half, 2 * half, 2 * half }).createCopy();
}

std::vector<float> sungVowel()
{
    SyntheticVoice v;
    v.f0 = 196.0;
    v.sampleRate = 44100.0;
    v.numSamples = 88200;
    v.vibratoRateHz = 5.0;
    v.vibratoDepthCents = 30.0;
    v.rmsLevel = 0.1f;
    return makeVoice (v);
}

// Hiss between about 4.5 and 10 kHz.
std::vector<float> sibilant()
{
    auto s = makeWhiteNoise (44100, 7, 0.8f);
    Biquad high1, high2, low;
    high1.makeHighPass (44100.0, 4500.0, 0.7071);
    high2.makeHighPass (44100.0, 4500.0, 0.7071);
    low.makeLowPass (44100.0, 10000.0, 0.7071);
    for (auto& x : s)
        x = low.processSample (high2.processSample (high1.processSample (x)));
    return s;
}
} // namespace

// Each signal plays for 40 ticks, then silence for 40: the mouth opens on it, shaped by where
// its energy lies (a vowel's low formants open the middle, a sibilant's hiss the corners), and
// closes again. Every frame stays inside the lips' reach. At the largest display the frame at
// the end of the signal and the one 12 ticks later, when the fast lips have fallen back inside
// the slow outer one, match their reference.
TEST (TalkScreenFrames, SignalsOpenAndShapeTheMouthInsideItsCircle)
{
    enum class Widest { anywhere, middle, corners };
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        bool dry;      // the signal itself reaches the display, or the talking road's output
        float least;   // bounds of the opening's greatest height after 40 ticks, × R
        float most;
        Widest where;  // middle: within 0.3 R of the centre; corners: beyond it
    };
    const std::vector<Case> cases {
        { "silence", {}, true, 0.0f, 0.05f, Widest::anywhere },
        { "vowel", sungVowel(), false, 0.15f, 0.5f, Widest::middle },
        { "sibilant", sibilant(), true, 0.05f, 0.2f, Widest::corners },
        { "noise", makeWhiteNoise (44100, 3, 1.0f), true, 0.3f, 0.6f, Widest::middle },
    };
    const int savedTicks[] = { 3, 6, 9, 14, 24, 40, 46, 52, 60, 80 };

    for (const int side : { 89, 360 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (side) + " px");
            Stage stage (side);
            const float r = static_cast<float> (side) * 0.5f;
            TalkScreenRig rig (c.dry);
            rig.screen.setSize (side, side);
            rig.play (c.signal);

            std::vector<juce::Image> strip, compared;
            for (int tick = 1; tick <= 80; ++tick)
            {
                if (tick == 41)
                    rig.play ({});
                rig.tick();
                const auto frame = stage.paint (rig.screen, side, side);
                expectInsideTheLips (stage, frame, r, tick);
                if (tick == 40)
                {
                    const auto opening = measureOpening (stage, frame, r);
                    EXPECT_GE (opening.height, c.least);
                    EXPECT_LE (opening.height, c.most);
                    EXPECT_TRUE (c.where == Widest::anywhere || (opening.at < 0.3f) == (c.where == Widest::middle))
                        << "widest " << opening.at << " R from the middle";
                }
                if (tick == 80)
                {
                    EXPECT_LE (measureOpening (stage, frame, r).height, 0.05f) << "closed again";
                }
                if (std::find (std::begin (savedTicks), std::end (savedTicks), tick) != std::end (savedTicks))
                    strip.push_back (frame.createCopy());
                if (side == 360 && (tick == 40 || tick == 52))
                    compared.push_back (lipsOf (stage, frame, r));
            }
            saveFrames (strip, juce::String (c.name) + "-" + juce::String (side));
            if (! compared.empty())
                expectLikeReference (sheetOf (compared), std::string ("mouth-") + c.name);
        }
}

// The outline's extremes: every band at 1 and the mouth wide open reaches 0.715 R, all bands
// at 0 with no activity leaves a thin line at half colour strength; a component that is not
// square is drawn with R from its shorter side, centred.
TEST (TalkScreenFrames, ExtremeStatesStayCentredAndInsideTheLipsReach)
{
    MouthBands ones, zeros;
    ones.fill (1.0f);
    zeros.fill (0.0f);
    struct Case { const char* name; int width, height; MouthBands bands; float activity, openness; };
    for (const auto& c : { Case { "wide-open", 360, 360, ones, 1.0f, 1.0f },
                           Case { "idle", 360, 360, zeros, 0.0f, 0.0f },
                           Case { "wide-open-89", 89, 89, ones, 1.0f, 1.0f },
                           Case { "wide-open-flat", 360, 220, ones, 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.name);
        MurmelioProcessor processor;
        TalkScreen screen (processor);
        TalkScreenProbe { screen }.setState (c.bands, c.bands, c.activity, c.openness);
        screen.setSize (c.width, c.height);
        Stage stage (std::max (c.width, c.height));
        const auto frame = stage.paint (screen, c.width, c.height);
        const float r = static_cast<float> (std::min (c.width, c.height)) * 0.5f;
        expectInsideTheLips (stage, frame, r, 0);

        // What the display drew is centred on the stage.
        juce::Rectangle<int> drawn;
        for (int y = 0; y < stage.canvas; ++y)
            for (int x = 0; x < stage.canvas; ++x)
                if (frame.getPixelAt (x, y) != stage.backdrop.getPixelAt (x, y))
                    drawn = drawn.getUnion ({ x, y, 1, 1 });
        EXPECT_NEAR (drawn.getCentreX(), stage.canvas / 2, 1);
        EXPECT_NEAR (drawn.getCentreY(), stage.canvas / 2, 1);
        saveFrames ({ frame.createCopy() }, c.name);
    }
}

