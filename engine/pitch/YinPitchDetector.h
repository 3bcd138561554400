#pragma once

#include "engine/dsp/Biquad.h"

#include <cstddef>
#include <vector>

namespace murmelio
{

// Estimates the fundamental of the voice with the YIN method: the voice is band-limited to
// 1800 Hz and decimated to about 11 kHz, and every 8 ms the newest 24 ms are analysed on lags
// covering about 65 Hz to 1100 Hz, with an octave correction. It never decides voicing; the
// voice engine reads the four outputs after pushSample returns true.
class YinPitchDetector
{
public:
    /** Sizes and designs everything for the engine rate; allocates. */
    void prepare (double engineRate);

    /** Clears the signal state and the outputs; keeps sizes, designs and `octaveDip`. */
    void reset() noexcept;

    /** One voice sample at the engine rate; true when it completed an analysis. */
    bool pushSample (float x) noexcept
    {
        const float y = antiAlias[1].processSample (antiAlias[0].processSample (x));
        if (++decimationCounter < decimation)
            return false;
        decimationCounter = 0;
        ring[static_cast<std::size_t> (writePosition)] = y;
        if (++writePosition >= ringLength)
            writePosition = 0;
        if (++hopCounter < hop)
            return false;
        hopCounter = 0;
        analyse();
        return true;
    }

    /** One analysis of the newest window; writes the four outputs, allocates nothing. */
    void analyse() noexcept;

    // Outputs of the last analysis.
    float f0 = 0.0f;           // Hz
    float aperiodicity = 1.0f; // normalised difference at the chosen lag, 0 = perfectly periodic
    float octaveDip = -1.0f;   // deepest normalised difference near twice the lag, at most 1; −1 not measured
    float energyDb = -120.0f;  // mean-square level of the window

    // Sizes, in detector samples unless stated.
    int decimation = 4;     // keep every a-th filtered engine sample
    int windowLength = 0;   // W
    int minLag = 0;
    int maxLag = 0;
    int ringLength = 0;     // W + maxLag
    int hop = 0;            // kept samples between analyses
    double sampleRate = 11025.0; // the detector's own rate

private:
    int writePosition = 0;
    int decimationCounter = 0;
    int hopCounter = 0;
    Biquad antiAlias[2]; // run at the engine rate, before decimation
    std::vector<float> ring;
    std::vector<float> frame;
    std::vector<float> normalisedDifference;
};

} // namespace murmelio
