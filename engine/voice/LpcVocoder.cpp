#include "engine/voice/LpcVocoder.h"

#include "engine/dsp/LinearPrediction.h"
#include "engine/voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define MURMELIO_LPC_SSE2 1
#else
 #define MURMELIO_LPC_SSE2 0
#endif

#if MURMELIO_LPC_SSE2 && defined(__GNUC__)
 #include <immintrin.h>
 #define MURMELIO_LPC_AVX2 1
#else
 #define MURMELIO_LPC_AVX2 0
#endif

namespace
{
// One pass of the autocorrelation: lags k … k + Lanes − 1 side by side. Lane j adds
// f[m]·f[m − k − j] for m = k … N − 1, reading f[m − k − j] from the reversed frame
// (reversed[i] = f[N − 1 − i], zeros after it), so the lanes sit next to each other in memory.
// Each lane sums its own lag in the order of the plain loop; the terms below m = k + j are exact
// zeros, which leave the sum unchanged. Multiplies and adds stay separate (no fused
// multiply-add), so every width gives the same bits.
template <int Lanes>
void correlatePass (const double* frame, const double* reversed, int n, int k, double* out) noexcept
{
    const double* const h = reversed + (n - 1 + k);
#if MURMELIO_LPC_SSE2
    __m128d acc[Lanes / 2];
    for (auto& a : acc)
        a = _mm_setzero_pd();
    for (int m = k; m < n; ++m)
    {
        const __m128d x = _mm_set1_pd (frame[m]);
        const double* const hm = h - m;
        for (int q = 0; q < Lanes / 2; ++q)
            acc[q] = _mm_add_pd (acc[q], _mm_mul_pd (x, _mm_loadu_pd (hm + 2 * q)));
    }
    for (int q = 0; q < Lanes / 2; ++q)
        _mm_storeu_pd (out + 2 * q, acc[q]);
#else
    double acc[Lanes] = {};
    for (int m = k; m < n; ++m)
    {
        const double x = frame[m];
        const double* const hm = h - m;
        for (int j = 0; j < Lanes; ++j)
            acc[j] += x * hm[j];
    }
    for (int j = 0; j < Lanes; ++j)
        out[j] = acc[j];
#endif
}

#if MURMELIO_LPC_AVX2
// The same pass four lanes to a register, for processors that have AVX2; chosen at run time,
// so the module still runs on any x86-64. AVX2 alone enables no fused multiply-add.
template <int Lanes>
__attribute__ ((target ("avx2"))) void correlatePassAvx2 (const double* frame, const double* reversed, int n, int k,
                                                           double* out) noexcept
{
    const double* const h = reversed + (n - 1 + k);
    __m256d acc[Lanes / 4];
    for (auto& a : acc)
        a = _mm256_setzero_pd();
    for (int m = k; m < n; ++m)
    {
        const __m256d x = _mm256_set1_pd (frame[m]);
        const double* const hm = h - m;
        for (int q = 0; q < Lanes / 4; ++q)
            acc[q] = _mm256_add_pd (acc[q], _mm256_mul_pd (x, _mm256_loadu_pd (hm + 4 * q)));
    }
    for (int q = 0; q < Lanes / 4; ++q)
        _mm256_storeu_pd (out + 4 * q, acc[q]);
}

bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

// Decided while the library loads, so the audio thread never runs a guarded initialisation.
const bool hasAvx2 = detectAvx2();
#endif

// Lags 0 … order into out (which has room for LpcVocoder::maxOrder + 33 values), in passes of
// up to 32 lanes (16 without AVX2); the last pass is only as wide as the lags left need.
void correlate (const double* frame, const double* reversed, int n, int order, double* out) noexcept
{
    for (int k = 0; k <= order;)
    {
        const int left = order + 1 - k;
#if MURMELIO_LPC_AVX2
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
