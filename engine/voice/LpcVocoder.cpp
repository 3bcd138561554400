#include "engine/voice/LpcVocoder.h"

#include "engine/dsp/LaneKernels.h"
#include "engine/dsp/LinearPrediction.h"
#include "engine/voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
#if MURMELIO_HAS_AVX2
// Decided while the library loads, so the audio thread never runs a guarded initialisation.
const bool hasAvx2 = cpuSupportsAvx2();
#endif

// Lags 0 … order into out (which has room for LpcVocoder::maxOrder + 33 values), in passes of
// up to 32 lanes (16 without AVX2); the last pass is only as wide as the lags left need.
void correlate (const double* frame, const double* reversed, int n, int order, double* out) noexcept
{
    for (int k = 0; k <= order;)
    {
        const int left = order + 1 - k;
#if MURMELIO_HAS_AVX2
        if (hasAvx2)
        {
            const int width = left > 16 ? 32 : (left > 8 ? 16 : (left > 4 ? 8 : 4));
            switch (width)
            {
                case 32: correlatePassAvx2<32> (frame, reversed, n, k, out + k); break;
                case 16: correlatePassAvx2<16> (frame, reversed, n, k, out + k); break;
                case 8: correlatePassAvx2<8> (frame, reversed, n, k, out + k); break;
                default: correlatePassAvx2<4> (frame, reversed, n, k, out + k); break;
            }
            k += width;
            continue;
        }
#endif
        const int width = left > 8 ? 16 : (left > 4 ? 8 : (left > 2 ? 4 : 2));
        switch (width)
        {
            case 16: correlatePass<16> (frame, reversed, n, k, out + k); break;
            case 8: correlatePass<8> (frame, reversed, n, k, out + k); break;
            case 4: correlatePass<4> (frame, reversed, n, k, out + k); break;
            default: correlatePass<2> (frame, reversed, n, k, out + k); break;
        }
        k += width;
    }
}
} // namespace

void LpcVocoder::prepare (double engineRate)
{
    sampleRate = engineRate;
    maxWindowLength = std::max (1, static_cast<int> (std::lround (0.08 * engineRate)));
    hop = std::max (16, static_cast<int> (std::lround (0.004 * engineRate)));
    ringLength = 3 * maxWindowLength + 8;
    ring.assign (static_cast<size_t> (ringLength), 0.0f);
    frame.assign (static_cast<size_t> (maxWindowLength), 0.0f);
    wideFrame.assign (static_cast<size_t> (maxWindowLength), 0.0);
    reversedFrame.assign (static_cast<size_t> (maxWindowLength + lagsPerPass), 0.0);
    window.assign (static_cast<size_t> (maxWindowLength), 0.0f);
    setWindow (30.0f, 0.75f);
    reset();
}

void LpcVocoder::configure (const VoiceSettings& s) noexcept
{
    order = std::clamp (static_cast<int> (std::lround (s.lpcOrder * sampleRate / 31250.0)), 2, maxOrder);
    hop = std::max (16, static_cast<int> (std::lround (s.lpcHopMs * 0.001 * sampleRate)));
    readStep = std::pow (2.0f, s.formantShift / 12.0f);
    preEmphasis = s.preEmphasis;
    setWindow (s.lpcWindowMs, s.windowRise);
    makeLagWindow (lagWindow, maxOrder, s.lagWindowHz, sampleRate);
}

void LpcVocoder::setWindow (float windowMs, float riseFraction) noexcept
{
    const int c = static_cast<int> (std::lround (windowMs * 0.001 * sampleRate));
    int n = c > maxWindowLength ? maxWindowLength : std::max (c, 64);
    // Never past the prepared buffers (only reachable at absurdly low rates or unprepared).
    n = std::min (n, static_cast<int> (window.size()));
    windowLength = n;
    if (n >= 2)
        makeAnalysisWindow (window.data(), n, riseFraction);
}

void LpcVocoder::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    hopCounter = hop;
    writePosition = 0;
    previousInput = 0.0f;
    std::fill (std::begin (targetReflection), std::end (targetReflection), 0.0f);
    std::fill (std::begin (reflection), std::end (reflection), 0.0f);
    std::fill (std::begin (reflectionStep), std::end (reflectionStep), 0.0f);
    std::fill (std::begin (latticeState), std::end (latticeState), 0.0f);
    std::fill (std::begin (heldReflection), std::end (heldReflection), 0.0f);
    std::fill (std::begin (directForm), std::end (directForm), 0.0f);
    std::fill (std::begin (directFormStep), std::end (directFormStep), 0.0f);
    targetGain = gain = gainStep = heldGain = 0.0f;
    hasHeld = false;
}

void LpcVocoder::analyse() noexcept
{
    const int n = windowLength;
    if (n < 2 || n > static_cast<int> (frame.size()))
        return;

    // Frame: the newest sample meets the end of the window; another read step resamples.
    const int newest = (writePosition - 1 + ringLength) % ringLength;
    float* f = frame.data();
    const float* w = window.data();
    const float* r = ring.data();
    if (readStep == 1.0f)
    {
        int k = newest - (n - 1);
        if (k < 0)
            k += ringLength;
        for (int i = 0; i < n; ++i)
        {
            f[i] = r[k] * w[i];
            if (++k == ringLength)
                k = 0;
        }
    }
    else
    {
        // p lies in [0, ringLength) after the wrap, so its truncation is already a ring index
        // and equals floor(p): no modulo and no floor are needed, and the values are the same.
        for (int i = 0; i < n; ++i)
        {
            double p = newest - (n - 1 - i) * static_cast<double> (readStep);
            while (p < 0.0)
                p += ringLength;
            const int k = static_cast<int> (p);
            float s = r[k];
            if (k != newest)
            {
                const int next = k + 1 == ringLength ? 0 : k + 1;
                s = s + static_cast<float> (p - static_cast<double> (k)) * (r[next] - s);
            }
            f[i] = s * w[i];
        }
    }

    // Autocorrelation in double precision, many lags side by side (correlate above); every lag
    // is summed in the order n = k … N − 1, so the result is, bit for bit, the plain double loop's.
    double* const fd = wideFrame.data();
    double* const hd = reversedFrame.data();
    for (int i = 0; i < n; ++i)
    {
        fd[i] = f[i];
        hd[n - 1 - i] = f[i];
    }
    std::fill (hd + n, hd + n + lagsPerPass, 0.0);

    double autocorrelation[coefficientCount + lagsPerPass];
    correlate (fd, hd, n, order, autocorrelation);
    for (int k = 0; k <= order; ++k)
        autocorrelation[k] *= lagWindow[k];

    if (freeze)
    {
        if (! hasHeld)
        {
            std::fill (std::begin (reflectionStep) + 1, std::end (reflectionStep), 0.0f);
            gainStep = 0.0f;
            std::fill (std::begin (directFormStep), std::end (directFormStep), 0.0f);
            return;
        }
        glideTowards (heldReflection, heldGain);
        return;
    }

    // Silence, and a voice that brought NaN or infinity into the frame, give an empty
    // envelope rather than coefficients that would poison the lattice.
    if (! (autocorrelation[0] >= 1e-11 && autocorrelation[0] < 1e300))
    {
        std::fill (std::begin (targetReflection), std::end (targetReflection), 0.0f);
        targetGain = 0.0f;
    }
    else
    {
        const double error = levinsonDurbin (autocorrelation, order, targetReflection);
        std::fill (std::begin (targetReflection) + order + 1, std::end (targetReflection), 0.0f);
        targetGain = static_cast<float> (std::sqrt (std::max (0.0, error) / autocorrelation[0]));
    }

    if (capture)
    {
        std::copy (std::begin (targetReflection), std::end (targetReflection), heldReflection);
        heldGain = targetGain;
        hasHeld = true;
    }
    glideTowards (targetReflection, targetGain);
}

void LpcVocoder::glideTowards (const float* target, float targetGainValue) noexcept
{
    const float inverseHop = 1.0f / static_cast<float> (hop);
    for (int i = 1; i <= maxOrder; ++i)
        reflectionStep[i] = (target[i] - reflection[i]) * inverseHop;
    gainStep = (targetGainValue - gain) * inverseHop;
    updateDirectForm (target);
}

void LpcVocoder::updateDirectForm (const float* target) noexcept
{
    if (! directFormEnabled)
        return;
    double a[coefficientCount] = {};
    reflectionToDirectForm (target, order, a);
    const float hopLength = static_cast<float> (hop);
    for (int j = 1; j <= maxOrder; ++j)
        directFormStep[j] = (static_cast<float> (a[j]) - directForm[j]) / hopLength;
}

} // namespace murmelio
