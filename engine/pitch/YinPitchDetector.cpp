#include "engine/pitch/YinPitchDetector.h"

#include "engine/dsp/Kernels.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void YinPitchDetector::prepare (double engineRate)
{
    // A host rate that makes no sense must not size the buffers into nonsense.
    if (! std::isfinite (engineRate))
        engineRate = 44100.0;
    engineRate = std::clamp (engineRate, 1000.0, 1.0e7);

    decimation = std::max (1, static_cast<int> (std::lround (engineRate / 11025.0)));
    sampleRate = engineRate / decimation;
    windowLength = static_cast<int> (std::lround (0.024 * sampleRate));
    minLag = static_cast<int> (std::floor (sampleRate / 1100.0));
    maxLag = static_cast<int> (std::ceil (sampleRate / 65.0));
    ringLength = windowLength + maxLag;
    hop = static_cast<int> (std::lround (0.008 * sampleRate));

    // Fourth-order Butterworth low-pass at the engine rate.
    antiAlias[0].makeLowPass (engineRate, 1800.0, 0.5412);
    antiAlias[1].makeLowPass (engineRate, 1800.0, 1.3066);

    ring.assign (static_cast<size_t> (ringLength), 0.0f);
    frame.assign (static_cast<size_t> (ringLength), 0.0f);
    normalisedDifference.assign (static_cast<size_t> (maxLag + 2), 0.0f);

    reset();
}

void YinPitchDetector::reset() noexcept
{
    f0 = 0.0f;
    aperiodicity = 1.0f;
    energyDb = -120.0f;
    writePosition = 0;
    decimationCounter = 0;
    hopCounter = 0;
    antiAlias[0].reset();
    antiAlias[1].reset();
    std::fill (ring.begin(), ring.end(), 0.0f);
}

void YinPitchDetector::analyse() noexcept
{
    const int n = ringLength;
    const int w = windowLength;
    if (n <= 0)
        return; // never prepared

    float* const x = frame.data();
    float* const d = normalisedDifference.data();

    // Oldest kept sample first.
    const int tail = n - writePosition;
    std::copy (ring.begin() + writePosition, ring.end(), x);
    std::copy (ring.begin(), ring.begin() + writePosition, x + tail);

    double energy = 0.0;
    for (int i = n - w; i < n; ++i)
        energy += static_cast<double> (x[i] * x[i]);
    energyDb = 10.0f * static_cast<float> (std::log10 (energy / w + 1e-12));

    // Difference function: the newest W samples are compared with the samples tau earlier,
    // which the ring always holds.
    kernels().squaredDifferences (x + maxLag, w, maxLag, d + 1);

    // Cumulative-mean normalisation, in place over the differences.
    d[0] = 1.0f;
    double runningSum = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        const float difference = d[tau];
        runningSum += difference;
        d[tau] = runningSum > 0.0
                     ? static_cast<float> (static_cast<double> (static_cast<float> (tau) * difference) / runningSum)
                     : 1.0f;
    }

    // Absolute threshold: the first dip below 0.15, followed down to its bottom.
    const int firstLag = std::max (minLag, 2);
    int tau = firstLag;
    if (firstLag < maxLag)
    {
        int found = -1;
        for (int t = firstLag; t < maxLag; ++t)
        {
            if (d[t] < 0.15f)
            {
                found = t;
                break;
            }
        }
        if (found >= 0)
        {
            tau = found;
            while (tau + 1 < maxLag && d[tau] > d[tau + 1])
                ++tau;
        }
        else
        {
            for (int t = firstLag + 1; t < maxLag; ++t)
                if (d[t] < d[tau])
                    tau = t;
        }
    }

    // Octave correction: a dip at twice the lag that is much deeper means the chosen dip
    // was half a period, so move one octave down, at most twice. The chosen dip is judged by
    // the bottom of its parabola: a period between two lags leaves the nearest lag half a
    // sample off, which on its own can make a lag twice as long look twice as deep.
    const auto dipDepth = [d, this] (int lag) {
        if (lag <= 1 || lag >= maxLag)
            return d[lag];
        const double p = d[lag - 1], q = d[lag], r = d[lag + 1];
        const double c = p - 2.0 * q + r;
        if (! (c > 1e-12))
            return d[lag];
        return static_cast<float> (std::clamp (q - (p - r) * (p - r) / (8.0 * c), 0.0, q));
    };
    for (int moves = 0; moves < 2 && 2 * tau + 1 < maxLag; ++moves)
    {
        int best = 2 * tau;
        for (int m = 2 * tau - 2; m <= 2 * tau + 2; ++m)
            if (m > 1 && m < maxLag && d[m] < d[best])
                best = m;
        const float depth = dipDepth (tau);
        if (! (depth > 0.04f && d[best] < 0.5f * depth))
            break;
        tau = best;
    }

    aperiodicity = d[tau];

    if (2 * tau + 3 < maxLag)
    {
        const int lo = static_cast<int> (1.94 * tau);
        const int hi = std::min (static_cast<int> (2.06 * tau) + 1, maxLag);
        float deepest = 1.0f;
        for (int m = lo; m <= hi; ++m)
            deepest = std::min (deepest, d[m]);
        octaveDip = deepest;
    }
    else
    {
        octaveDip = -1.0f;
    }

    double lag = tau;
    if (tau > 1 && tau < maxLag)
    {
        const double p = d[tau - 1];
        const double q = d[tau];
        const double r = d[tau + 1];
        const double c = p - 2.0 * q + r;
        if (std::abs (c) > 1e-12)
        {
            // A vertex more than a lag away means the three points do not bracket a minimum
            // (an edge of the search); keep the lag rather than fly off to a wild frequency.
            const double offset = 0.5 * (p - r) / c;
            if (std::abs (offset) <= 1.0)
                lag = tau + offset;
        }
    }

    f0 = static_cast<float> (sampleRate / lag);
}

} // namespace murmelio
