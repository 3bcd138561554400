#include "editor/display/TalkScreen.h"

#include "editor/display/MouthDrawing.h"
#include "editor/look/Palette.h"
#include "engine/processor/MurmelioProcessor.h"

#include <algorithm>
#include <limits>

namespace murmelio
{

namespace
{
constexpr int fifoChunk = 4096;
const juce::Colour lipShadowColour = juce::Colour::fromRGB (0x1E, 0x04, 0x22);
} // namespace

TalkScreen::TalkScreen (MurmelioProcessor& processor)
    : audioProcessor (processor)
{
    setInterceptsMouseClicks (false, false);
    startTimer (mouthTickMs);
}

TalkScreen::~TalkScreen() = default;

void TalkScreen::timerCallback()
{
    // Read once a tick: the host may prepare again on another thread meanwhile.
    const double rate = audioProcessor.preparedSampleRate.load (std::memory_order_relaxed);
    const int block = audioProcessor.preparedMaximumBlock.load (std::memory_order_relaxed);

    // Time is counted in ticks: a late timer only makes the wait longer, never shorter than
    // the host's gap between blocks. A stretch that long without samples was silence, and the
    // history it would have pushed out is cleared.
    if (drainSampleFifo() > 0)
        quietTicks = 0;
    else if (quietTicks < std::numeric_limits<int>::max())
        ++quietTicks;
    const bool silent = quietTicks * (mouthTickMs * 0.001) > mouthSilenceAfter (rate, block);
    if (silent)
        history.fill (0.0f);

    analyseSpectrum (rate > 0.0 ? rate : 44100.0, silent);
    repaint();
}

// Everything waiting is taken, in chunks; only the newest history's worth stays. The read
// position is published once the chunk is copied, so the writer never overwrites it early.
int TalkScreen::drainSampleFifo() noexcept
{
    auto& fifo = audioProcessor.sampleFifo;
    const float* ring = audioProcessor.sampleFifoBuffer.data();
    std::array<float, fifoChunk> chunk;
    int drained = 0;
    for (;;)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifoChunk, start1, size1, start2, size2);
        std::copy (ring + start1, ring + start1 + size1, chunk.begin());
        std::copy (ring + start2, ring + start2 + size2, chunk.begin() + size1);
        const int count = size1 + size2;
        fifo.finishedRead (count);
        if (count == 0)
            return drained;
        drained += count;
        for (int i = 0; i < count; ++i)
        {
            history[static_cast<size_t> (historyWritePos)] = chunk[static_cast<size_t> (i)];
            historyWritePos = (historyWritePos + 1) % historySize;
        }
    }
}

void TalkScreen::analyseSpectrum (double sampleRate, bool silent) noexcept
{
    const bool on = audioProcessor.parameters.getRawParameterValue ("on")->load() > 0.5f;

    // The transform works in place on twice its size; bins 0 … 2047 come back as magnitudes.
    std::array<float, 2 * mouthSpectrumSize> spectrum {};
    for (int i = 0; i < historySize; ++i)
        spectrum[static_cast<size_t> (i)] = history[static_cast<size_t> ((historyWritePos + i) % historySize)];
    window.multiplyWithWindowingTable (spectrum.data(), static_cast<size_t> (mouthSpectrumSize));
    fft.performFrequencyOnlyForwardTransform (spectrum.data());

    const float loudness = updateMouthBands (spectrum.data(), sampleRate, on, fastBands, slowBands);
    updateActivity (activity, on, ! silent && audioProcessor.voiceActive.load (std::memory_order_relaxed));
    updateOpenness (openness, activity, loudness);
}

void TalkScreen::paint (juce::Graphics& g)
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    const juce::Point<float> centre { w * 0.5f, h * 0.5f };
    const float r = std::min (w, h) * 0.5f;
    const float e = activity * 0.5f + 0.5f; // colours never fall below half strength

    // Every outline stays within 0.72 R of the centre, so a clip to the display's circle
    // (0.9 R) would change no pixel; it is left out because the software renderer spends
    // milliseconds intersecting a path clip with these thin, almost flat outlines.

    const auto sf = smoothBands (fastBands);
    const auto ss = smoothBands (slowBands);

    const float o = (openness * 0.2f + 0.07f) * r;
    buildMouthPath (centre, r, sf, 0.56f * r, 0.012f * r, o, mouthPath);
    const float o1 = o - 0.06f * r;
    const float o2 = 0.6f * o1;

    // A lip is the area between its outline and the opening (even-odd fill).
    const auto lip = [&] (const MouthBands& levels, float swing)
    {
        juce::Path path;
        buildMouthPath (centre, r, levels, 0.72f * r, 0.07f * r, swing, path);
        path.addPath (mouthPath);
        path.setUsingNonZeroWinding (false);
        return path;
    };

    g.setColour (deepColour.withAlpha (e * 0.55f));
    g.fillPath (lip (ss, 0.54f * r + 0.5f * o1));

    g.setColour (accentColour.withAlpha (e * 0.92f));
    g.fillPath (lip (sf, 0.52f * r + 0.5f * o1));

    // The inner lip darkens away from the opening, upward in the upper half, downward below.
    const auto inner = lip (sf, 0.3f * r + o2);
    for (const float side : { -1.0f, 1.0f })
    {
        const juce::Graphics::ScopedSaveState halfClip (g);
        const float top = side < 0.0f ? 0.0f : centre.y;
        g.reduceClipRegion (0, juce::roundToInt (top), juce::roundToInt (w), juce::roundToInt (h * 0.5f));
        juce::ColourGradient shade (lipShadowColour.withAlpha (e), centre,
                                    deepColour.withAlpha (0.0f), centre.translated (0.0f, side * (0.32f * r + o2)), false);
        shade.addColour (0.55, deepColour.withAlpha (e * 0.85f));
        g.setGradientFill (shade);
        g.fillPath (inner);
    }

    g.setColour (juce::Colours::black);
    g.fillPath (mouthPath);
}

} // namespace murmelio
