/*
 * Provides the shared test generators (sine, sawtooth, seeded noise, synthetic voice) and
 * measurements (Goertzel magnitude, FFT spectra, Welch average, peak search, linear-prediction
 * envelope peaks). Seeded generators keep their random state in a local xorshift variable, so
 * their output depends only on their arguments. The voice is built as a band-limited pulse train,
 * plus optional noise, through cascaded two-pole resonators, then scaled to a target RMS.
 * formantResponseDb derives the same resonator coefficients as makeVoice, so tests can predict
 * harmonic levels from it.
 */
#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double twoPi = 2.0 * M_PI;

// Xorshift with shifts 13, 17 and 5. A zero state stays zero forever, which is why callers replace
// a zero seed with 1.
std::uint32_t nextRandom (std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

double uniform (std::uint32_t& state) // −1 … 1
{
    // Reads the state as a signed 32-bit value and scales it by 2^-31, giving values in [−1, 1).
    return static_cast<std::int32_t> (nextRandom (state)) * (1.0 / 2147483648.0);
}

void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // Bit-reversal permutation, in which j carries i's bit-reversed index. The size must be a
    // power of two.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    // In-place radix-2 butterflies with twiddle e^(−2πi/len), giving an unnormalised forward
    // transform.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar (1.0, -twoPi / static_cast<double> (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const auto u = x[i + k];
                const auto v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}
} // namespace

// For example, note 81 gives 880 Hz and note 57 gives 220 Hz.
double noteFrequency (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

double frequencyNote (double frequency) { return 12.0 * std::log2 (frequency / 440.0) + 69.0; }

int samplesAt (double seconds, double sampleRate) { return static_cast<int> (std::lround (seconds * sampleRate)); }

std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    const double w = 2.0 * M_PI * frequency / sampleRate;
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (w * i));
    return out;
}

double rms (const float* samples, int numSamples)
{
    // An empty range yields 0 instead of a division by zero.
    if (numSamples <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (samples[i]) * samples[i];
    return std::sqrt (sum / numSamples);
}

std::vector<float> makeSawtooth (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (std::max (0, numSamples)), 0.0f);
    // Counts the harmonics strictly below Nyquist. At 1000 Hz and 48 kHz the floor of 24 − 1e-9 is
    // 23, so a harmonic landing exactly on 24 kHz is left out.
    const int harmonics = static_cast<int> (std::floor (0.5 * sampleRate / frequency - 1e-9));
    const double w = twoPi * frequency / sampleRate;
    for (int k = 1; k <= harmonics; ++k)
    {
        // Fourier series of a rising ramp: −(2/π)·Σ (−1)^k sin(kθ)/k.
        const double a = (k % 2 == 1 ? 2.0 : -2.0) / (M_PI * k) * amplitude;
        for (int i = 0; i < numSamples; ++i)
            out[static_cast<size_t> (i)] += static_cast<float> (a * std::sin (w * k * i));
    }
    return out;
}

std::vector<float> makeWhiteNoise (int numSamples, std::uint32_t seed, float amplitude)
{
    std::vector<float> out (static_cast<size_t> (std::max (0, numSamples)));
    // A zero seed would freeze xorshift at zero, so it becomes 1.
    std::uint32_t state = seed != 0 ? seed : 1u;
    for (auto& s : out)
        s = amplitude * static_cast<float> (uniform (state));
    return out;
}

std::vector<float> makeVoice (const SyntheticVoice& voice)
{
    const int n = std::max (0, voice.numSamples);
    const double fs = voice.sampleRate;
    std::vector<double> source (static_cast<size_t> (n));
    std::uint32_t state = voice.seed != 0 ? voice.seed : 1u;

    // Band-limited pulse train: Σ_{k=1..K} cos(kφ) in closed form, K following the pitch.
    double phase = 0.0;
    // The jitter deviation is drawn once per period and held until the phase wraps below.
    double periodDeviation = voice.jitter * uniform (state);
    for (int i = 0; i < n; ++i)
    {
        const double vibrato = voice.vibratoDepthCents / 1200.0
                               * std::sin (twoPi * voice.vibratoRateHz * i / fs);
        const double f = voice.f0 * std::pow (2.0, vibrato) * (1.0 + periodDeviation);
        // The harmonic count follows the instantaneous frequency so that vibrato never pushes a
        // partial past Nyquist. It is at least 1.
        const int harmonics = std::max (1, static_cast<int> (std::floor (0.5 * fs / f - 1e-9)));
        const double half = 0.5 * phase;
        const double denominator = std::sin (half);
        // Closed form of Σ cos(kφ) for k = 1…K: sin((K+½)φ)/(2 sin(φ/2)) − ½. Where sin(φ/2)
        // vanishes (φ near 0, since the phase stays in [0, 2π)), the sum's limit K is used
        // instead.
        double pulse = std::abs (denominator) < 1e-9
                           ? harmonics
                           : std::sin ((harmonics + 0.5) * phase) / (2.0 * denominator) - 0.5;
        source[static_cast<size_t> (i)] = pulse;
        // Advancing the phase by each sample's own frequency makes vibrato and jitter bend the
        // pitch without phase jumps.
        phase += twoPi * f / fs;
        if (phase >= twoPi)
        {
            phase -= twoPi;
            periodDeviation = voice.jitter * uniform (state);
        }
    }

    if (voice.noiseLevel > 0.0)
    {
        double sum = 0.0;
        for (double s : source)
            sum += s * s;
        // Uniform noise on [−1, 1) has RMS 1/√3, so the factor √3 makes the noise RMS exactly
        // noiseLevel times the pulse RMS.
        const double level = voice.noiseLevel * std::sqrt (sum / std::max (1, n)) * std::sqrt (3.0);
        for (auto& s : source)
            s += level * uniform (state);
    }

    // Two-pole resonators in cascade, each with unit gain at DC.
    for (const auto& formant : voice.formants)
    {
        // The pole radius comes from the bandwidth: 90 Hz at 48 kHz gives r ≈ 0.9941.
        const double r = std::exp (-M_PI * formant.bandwidth / fs);
        const double a1 = -2.0 * r * std::cos (twoPi * formant.frequency / fs);
        const double a2 = r * r;
        // 1 + a1 + a2 is the denominator at z = 1, so scaling by it gives each resonator unit gain
        // at DC.
        const double gain = 1.0 + a1 + a2;
        double y1 = 0.0, y2 = 0.0;
        for (auto& s : source)
        {
            const double y = gain * s - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            s = y;
        }
    }

    double sum = 0.0;
    for (double s : source)
        sum += s * s;
    // Normalises the result to rmsLevel. An all-zero source, including n = 0, gets level 0 rather
    // than a division by zero.
    const double level = sum > 0.0 ? voice.rmsLevel / std::sqrt (sum / n) : 0.0;
    std::vector<float> out (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t> (i)] = static_cast<float> (source[static_cast<size_t> (i)] * level);
    return out;
}

double formantResponseDb (const SyntheticVoice& voice, double frequency)
{
    // z here is e^(−jω), so the denominator below is 1 + a1·z⁻¹ + a2·z⁻² on the unit circle.
    const std::complex<double> z = std::polar (1.0, -twoPi * frequency / voice.sampleRate);
    double db = 0.0;
    for (const auto& formant : voice.formants)
    {
        const double r = std::exp (-M_PI * formant.bandwidth / voice.sampleRate);
        const double a1 = -2.0 * r * std::cos (twoPi * formant.frequency / voice.sampleRate);
        const double a2 = r * r;
        // The stages are in cascade, so their dB responses add.
        db += 20.0 * std::log10 ((1.0 + a1 + a2) / std::abs (1.0 + a1 * z + a2 * z * z));
    }
    return db;
}

double magnitudeAt (const float* samples, int numSamples, double frequency, double sampleRate)
{
    // The window divides by numSamples − 1, so at least two samples are needed.
    if (numSamples <= 1)
        return 0.0;
    // Goertzel coefficient 2·cos(ω). The frequency need not fall on an FFT bin.
    const double coefficient = 2.0 * std::cos (twoPi * frequency / sampleRate);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = twoPi * i / (numSamples - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        windowSum += w;
        const double s = w * samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // |X|² from the two final states. The max absorbs a tiny negative value from rounding.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Dividing by the window sum and doubling turns the one-sided windowed magnitude back into the
    // sine's amplitude.
    return 2.0 * std::sqrt (std::max (0.0, power)) / windowSum;
}

double toDb (double amplitude)
{
    // Zero amplitude floors at −400 dB instead of −infinity.
    return 20.0 * std::log10 (std::max (amplitude, 1e-20));
}

std::vector<double> magnitudeSpectrum (const float* samples, int numSamples, int fftSize)
{
    std::vector<std::complex<double>> x (static_cast<size_t> (fftSize));
    // x starts all zeros, so fewer than fftSize samples are zero-padded. The window spans only the
    // samples present.
    const int n = std::min (numSamples, fftSize);
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * i / std::max (1, n - 1));
        windowSum += w;
        x[static_cast<size_t> (i)] = w * samples[i];
    }
    fft (x);
    std::vector<double> out (static_cast<size_t> (fftSize / 2 + 1));
    for (size_t k = 0; k < out.size(); ++k)
        out[k] = windowSum > 0.0 ? 2.0 * std::abs (x[k]) / windowSum : 0.0;
    return out;
}

std::vector<double> averagedSpectrumDb (const float* samples, int numSamples, int fftSize)
{
    std::vector<double> power (static_cast<size_t> (fftSize / 2 + 1), 0.0);
    int frames = 0;
    // Frames advance by half their length: 8192 samples with fftSize 2048 give starts 0, 1024, …
    // 6144, which is 7 frames.
    for (int start = 0; start + fftSize <= numSamples; start += fftSize / 2, ++frames)
    {
        const auto magnitudes = magnitudeSpectrum (samples + start, fftSize, fftSize);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += magnitudes[k] * magnitudes[k];
    }
    for (auto& p : power)
        p = 10.0 * std::log10 (std::max (p / std::max (1, frames), 1e-30));
    return power;
}

double spectrumPeakBetween (const std::vector<double>& spectrumDb, double sampleRate, double lowHz, double highHz,
                            int smoothBins)
{
    const int size = static_cast<int> (spectrumDb.size());
    // The spectrum has fftSize/2 + 1 bins, so this is sampleRate/fftSize: 5.859375 Hz for 8192
    // points at 48 kHz.
    const double binHz = 0.5 * sampleRate / (size - 1);
    double best = -1e300, bestHz = lowHz;
    // Bin indices are truncated, so the first bin searched may lie just below lowHz.
    for (int k = std::max (0, static_cast<int> (lowHz / binHz)); k <= std::min (size - 1, static_cast<int> (highHz / binHz)); ++k)
    {
        double sum = 0.0;
        int count = 0;
        // The smoothing window is cut short at the spectrum's edges, and count keeps the mean
        // correct there.
        for (int j = std::max (0, k - smoothBins); j <= std::min (size - 1, k + smoothBins); ++j, ++count)
            sum += spectrumDb[static_cast<size_t> (j)];
        // Strict comparison keeps the lowest frequency on ties. An empty range returns lowHz.
        if (sum / count > best)
        {
            best = sum / count;
            bestHz = k * binHz;
        }
    }
    return bestHz;
}

std::vector<double> envelopePeaks (const float* samples, int numSamples, double sampleRate,
                                   int order, double minHz, double maxHz)
{
    // Autocorrelation of the Hann-windowed signal, then Levinson-Durbin.
    std::vector<double> x (static_cast<size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
        x[static_cast<size_t> (i)] = samples[i] * (0.5 - 0.5 * std::cos (twoPi * i / std::max (1, numSamples - 1)));
    // Unnormalised autocorrelation for lags 0…order; Levinson-Durbin is unaffected by a common
    // scale.
    std::vector<double> r (static_cast<size_t> (order + 1), 0.0);
    for (int lag = 0; lag <= order; ++lag)
        for (int i = lag; i < numSamples; ++i)
            r[static_cast<size_t> (lag)] += x[static_cast<size_t> (i)] * x[static_cast<size_t> (i - lag)];
    std::vector<double> a (static_cast<size_t> (order + 1), 0.0), previous;
    a[0] = 1.0;
    // The tiny boost to r[0] keeps the recursion well conditioned. Silence gives zero error, the
    // loop never runs, and the envelope stays flat with no peaks.
    double error = r[0] * (1.0 + 1e-9);
    for (int i = 1; i <= order && error > 0.0; ++i)
    {
        double acc = r[static_cast<size_t> (i)];
        for (int j = 1; j < i; ++j)
            acc += a[static_cast<size_t> (j)] * r[static_cast<size_t> (i - j)];
        const double k = -acc / error;
        // The update reads the coefficients at both j and i − j, so it must read from a copy of
        // the previous order.
        previous = a;
        for (int j = 1; j < i; ++j)
            a[static_cast<size_t> (j)] = previous[static_cast<size_t> (j)] + k * previous[static_cast<size_t> (i - j)];
        a[static_cast<size_t> (i)] = k;
        // Prediction error shrinks by 1 − k² each order, and the recursion stops if it reaches
        // zero.
        error *= 1.0 - k * k;
    }

    auto envelope = [&] (double f) {
        std::complex<double> sum = 0.0;
        for (int j = 0; j <= order; ++j)
            sum += a[static_cast<size_t> (j)] * std::polar (1.0, -twoPi * f * j / sampleRate);
        // Log magnitude of the all-pole envelope 1/A(e^jω).
        return -std::log (std::abs (sum));
    };
    std::vector<double> peaks;
    double before = envelope (minHz - 1.0), here = envelope (minHz);
    for (double f = minHz; f <= maxHz; f += 1.0)
    {
        const double after = envelope (f + 1.0);
        // A grid point counts as a peak when it is strictly above its left neighbour and not below
        // its right. A flat top is therefore reported once, at its left edge, and peaks come out
        // ascending.
        if (here > before && here >= after)
            peaks.push_back (f);
        before = here;
        here = after;
    }
    return peaks;
}
