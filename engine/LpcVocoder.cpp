/*
 * Runs the analysis half of the linear-prediction vocoder. prepare sizes the buffers for a rate,
 * configure turns the settings into order, hop, read step and lag window, and setWindow shapes the
 * analysis window. Every hop, analyse cuts the newest voice samples out of the ring through the
 * window, forms the lag-windowed autocorrelation and runs Levinson-Durbin into target reflection
 * coefficients and a gain. glideTowards then sets per-sample steps so that processSample reaches
 * those targets over one hop, and updateDirectForm does the same for the direct-form coefficients
 * when enabled. Freeze and capture send the glide to a held envelope instead.
 */
#include "engine/LpcVocoder.h"

#include "engine/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.1415926535897932384626433832795;
}

void LpcVocoder::prepare (double engineRate)
{
    sampleRate = engineRate;
    // 80 ms of samples, at least one: 3528 at 44.1 kHz.
    maxWindowLength = std::max (1, static_cast<int> (std::lround (0.08 * engineRate)));
    hop = std::max (16, static_cast<int> (std::lround (0.004 * engineRate)));
    // Three of the longest windows plus 8, so a read step above 1 can reach further back than one
    // window: 10592 samples at 44.1 kHz.
    ringLength = 3 * maxWindowLength + 8;
    ring.assign (static_cast<size_t> (ringLength), 0.0f);
    frame.assign (static_cast<size_t> (maxWindowLength), 0.0f);
    window.assign (static_cast<size_t> (maxWindowLength), 0.0f);
    setWindow (30.0f, 0.75f);
    // Runs after hop is set, since reset loads hopCounter from it.
    reset();
}

void LpcVocoder::configure (const VoiceSettings& s) noexcept
{
    // The order scales with the rate against 31250 Hz, e.g. lpcOrder 20 gives 40 at 62.5 kHz, then
    // is clamped to 2 … 64.
    order = std::clamp (static_cast<int> (std::lround (s.lpcOrder * sampleRate / 31250.0)), 2, maxOrder);
    hop = std::max (16, static_cast<int> (std::lround (s.lpcHopMs * 0.001 * sampleRate)));
    // Semitones to a read speed: +12 reads the voice twice as fast (2.0), −12 at half speed.
    readStep = std::pow (2.0f, s.formantShift / 12.0f);
    preEmphasis = s.preEmphasis;
    setWindow (s.lpcWindowMs, s.windowRise);
    // 1.001 on lag 0 lifts the zero-lag energy a little above the other lags, a small noise floor
    // that conditions the recursion.
    lagWindow[0] = 1.001;
    for (int k = 1; k <= maxOrder; ++k)
    {
        // Gaussian lag window: lag k is weighted by exp(−w²/2) with w = 2π·lagWindowHz·k/rate,
        // which widens the envelope's peaks.
        const double w = 2.0 * pi * s.lagWindowHz * k / sampleRate;
        lagWindow[k] = std::exp (-0.5 * w * w);
    }
}

void LpcVocoder::setWindow (float windowMs, float riseFraction) noexcept
{
    const int c = static_cast<int> (std::lround (windowMs * 0.001 * sampleRate));
    // At least 64 samples, at most the prepared maximum.
    int n = c > maxWindowLength ? maxWindowLength : std::max (c, 64);
    // Never past the prepared buffers (only reachable at absurdly low rates or unprepared).
    n = std::min (n, static_cast<int> (window.size()));
    windowLength = n;
    if (n < 2)
        return;

    // Clamped so the rise and the fall each keep at least one sample: n = 1323 (30 ms at 44.1 kHz)
    // with 0.75 gives a rise of 992 and a fall of 331.
    const int rise = std::clamp (static_cast<int> (static_cast<float> (n) * riseFraction), 1, n - 1);
    const int fall = n - rise;
    for (int i = 0; i < rise; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos ((i + 0.5) * pi / rise));
    for (int j = 0; j < fall; ++j)
        window[static_cast<size_t> (rise + j)] = static_cast<float> (std::cos ((j + 0.5) * (pi / 2.0) / fall));
}

void LpcVocoder::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    // A full counter: the next processSample's increment reaches hop and analyses at once.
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
    // Nothing to analyse before prepare or with a window wider than the frame buffer.
    if (n < 2 || n > static_cast<int> (frame.size()))
        return;

    // Frame: the newest sample meets the end of the window; another read step resamples.
    const int newest = (writePosition - 1 + ringLength) % ringLength;
    float* f = frame.data();
    const float* w = window.data();
    const float* r = ring.data();
    if (readStep == 1.0f)
    {
        // Start n − 1 samples before the newest, wrapped into the ring.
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
        for (int i = 0; i < n; ++i)
        {
            // Position i lies (n − 1 − i)·readStep samples before the newest: with readStep 2 and
            // n = 64 the first one is 126 back.
            double p = newest - (n - 1 - i) * static_cast<double> (readStep);
            while (p < 0.0)
                p += ringLength;
            const int k = static_cast<int> (p) % ringLength;
            float s = r[k];
            // After the newest sample the next slot holds the oldest one, so the newest is read
            // without interpolation.
            if (k != newest)
                s = s + static_cast<float> (p - std::floor (p)) * (r[(k + 1) % ringLength] - s);
            f[i] = s * w[i];
        }
    }

    // Autocorrelation, four lags per pass for independent add chains; each lag still sums
    // in the order n = k … N − 1, so the result is that of the plain double loop.
    double autocorrelation[coefficientCount];
    int k = 0;
    // Runs only while all four lags k … k + 3 are within the order; the loop below takes the rest
    // one at a time.
    for (; k + 3 <= order; k += 4)
    {
        double r0 = 0.0, r1 = 0.0, r2 = 0.0, r3 = 0.0;
        // The first three products, where the higher lags have no partner yet.
        for (int m = k; m < k + 3 && m < n; ++m)
        {
            r0 += static_cast<double> (f[m]) * f[m - k];
            if (m >= k + 1)
                r1 += static_cast<double> (f[m]) * f[m - k - 1];
            if (m >= k + 2)
                r2 += static_cast<double> (f[m]) * f[m - k - 2];
        }
        for (int m = k + 3; m < n; ++m)
        {
            const double x = f[m];
            r0 += x * f[m - k];
            r1 += x * f[m - k - 1];
            r2 += x * f[m - k - 2];
            r3 += x * f[m - k - 3];
        }
        autocorrelation[k] = r0 * lagWindow[k];
        autocorrelation[k + 1] = r1 * lagWindow[k + 1];
        autocorrelation[k + 2] = r2 * lagWindow[k + 2];
        autocorrelation[k + 3] = r3 * lagWindow[k + 3];
    }
    for (; k <= order; ++k)
    {
        double sum = 0.0;
        for (int m = k; m < n; ++m)
            sum += static_cast<double> (f[m]) * f[m - k];
        autocorrelation[k] = sum * lagWindow[k];
    }

    // While frozen the fresh autocorrelation goes unused and capture is never reached.
    if (freeze)
    {
        if (! hasHeld)
        {
            // With no held envelope the steps stop, so the coefficients stay where they are.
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
        // The negated test also catches NaN, which fails every comparison.
        std::fill (std::begin (targetReflection), std::end (targetReflection), 0.0f);
        targetGain = 0.0f;
    }
    else
    {
        double a[coefficientCount] = { 1.0 };
        double previous[coefficientCount];
        double error = autocorrelation[0];
        for (int m = 1; m <= order; ++m)
        {
            double acc = autocorrelation[m];
            for (int j = 1; j < m; ++j)
                acc += a[j] * autocorrelation[m - j];
            // Keeping each coefficient below 1 in magnitude keeps every lattice stage stable.
            const double reflectionK = std::clamp (-acc / error, -0.995, 0.995);
            std::copy (a, a + m, previous);
            for (int j = 1; j < m; ++j)
                a[j] = previous[j] + reflectionK * previous[m - j];
            a[m] = reflectionK;
            // The prediction error shrinks by 1 − k² at each order; its ratio to lag 0 under the
            // square root gives the gain.
            error *= 1.0 - reflectionK * reflectionK;
            targetReflection[m] = static_cast<float> (reflectionK);
        }
        // Stages above the order target zero, so they glide to rest while unused.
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
    // Steps of one hop's length, so the coefficients reach their targets just as the next analysis
    // runs.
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
    // The step-up recursion of Levinson-Durbin, fed the target coefficients instead of the
    // autocorrelation.
    double a[coefficientCount] = {};
    double previous[coefficientCount];
    for (int i = 1; i <= order; ++i)
    {
        std::copy (a, a + i, previous);
        const double ki = target[i];
        for (int j = 1; j < i; ++j)
            a[j] = previous[j] + ki * previous[i - j];
        a[i] = ki;
    }
    const float hopLength = static_cast<float> (hop);
    // Coefficients above the order step towards zero as well.
    for (int j = 1; j <= maxOrder; ++j)
        directFormStep[j] = (static_cast<float> (a[j]) - directForm[j]) / hopLength;
}
