/*
 * Measures test signals. It estimates pitch by normalised autocorrelation, tracks it frame by
 * frame, extracts and compares spectral-envelope shapes, scores a signal's formants against a
 * synthetic voice, and provides least-squares detrending, Pearson correlation and windowed-sinc
 * resampling. estimatePitch feeds trackPitch, envelopeShape and compareEnvelopes. envelopeShape
 * reads a frame at its harmonics when the pitch is clear enough and otherwise reads an upper
 * envelope, then returns a detrended curve on a 1/24-octave grid that compareEnvelopes correlates
 * frame by frame. No function keeps state between calls.
 */
#include "tests/support/Analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// Parabola through three neighbouring values: the offset of its vertex from the middle one.
double vertexOffset (double before, double here, double after)
{
    // A near-zero curvature means the three points are almost collinear, so the offset is 0; the
    // clamp keeps the vertex within half a step of the middle. For example, values 0, 1 and 0.5
    // give a curvature of -1.5 and an offset of +0.167, towards the larger neighbour.
    const double curvature = before - 2.0 * here + after;
    return std::fabs (curvature) > 1e-12 ? std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
}
} // namespace

PitchEstimate estimatePitch (const float* x, int n, double sampleRate, double minHz, double maxHz)
{
    // The smallest lag is at least 2, so the lag below it, used as a neighbour, is still a real
    // lag; at 48 kHz with 50–1000 Hz this gives lags 48 to 960.
    const int minLag = std::max (2, static_cast<int> (std::floor (sampleRate / maxHz)));
    const int maxLag = static_cast<int> (std::ceil (sampleRate / minHz));
    // The largest index read is (length - 1) + (maxLag + 1) = n - 1, so every shifted read stays
    // inside x.
    const int length = n - maxLag - 1;
    // The frame is too short for the lag range, or the range is empty: the result is a default
    // PitchEstimate.
    if (length < minLag || minLag >= maxLag)
        return {};

    // The energy of the window that slides with the lag, by running sums.
    std::vector<double> prefix (static_cast<size_t> (n) + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[static_cast<size_t> (i) + 1] = prefix[static_cast<size_t> (i)] + static_cast<double> (x[i]) * x[i];
    // Energy of the fixed window x[0, length); silence returns the default.
    const double xx = prefix[static_cast<size_t> (length)];
    if (xx <= 1e-20)
        return {};

    // Sized for lag maxLag + 1 and filled from minLag - 1, so every candidate lag has both
    // neighbours for the peak test and the parabola.
    std::vector<double> r (static_cast<size_t> (maxLag + 2), 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double xy = 0.0;
        for (int i = 0; i < length; ++i)
            xy += static_cast<double> (x[i]) * x[i + lag];
        const double yy = prefix[static_cast<size_t> (lag + length)] - prefix[static_cast<size_t> (lag)];
        // Normalised correlation between the fixed window and the window shifted by lag: 1 for a
        // signal exactly periodic at that lag. The epsilon keeps a silent shifted window from
        // dividing by zero.
        r[static_cast<size_t> (lag)] = xy / std::sqrt (xx * yy + 1e-30);
    }

    const auto at = [&r] (int lag) { return r[static_cast<size_t> (lag)]; };
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, at (lag));
    // No positive correlation at any lag means no pitch.
    if (best <= 0.0)
        return {};
    // The first local peak within 93% of the best wins, which favours the shortest lag over period
    // multiples. For example, if 0.99 is at lag 200 and 0.95 at lag 100, then 0.95 ≥ 0.921 and lag
    // 100 is chosen.
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (at (lag) >= 0.93 * best && at (lag) >= at (lag - 1) && at (lag) >= at (lag + 1))
        {
            const double offset = vertexOffset (at (lag - 1), at (lag), at (lag + 1));
            // The frequency uses the refined fractional lag, and the clarity the correlation at
            // the integer lag; for example, 48000 / 100.25 gives about 478.8 Hz.
            return { sampleRate / (lag + offset), at (lag) };
        }
    }
    return {};
}

double estimateF0 (const float* samples, int numSamples, double sampleRate, double minHz, double maxHz)
{
    return estimatePitch (samples, numSamples, sampleRate, minHz, maxHz).frequency;
}

std::vector<PitchFrame> trackPitch (const float* samples, int numSamples, double sampleRate, int frameSize, int hop,
                                    double minHz, double maxHz)
{
    std::vector<PitchFrame> frames;
    // Frames start at multiples of hop; max(1, hop) stops a zero or negative hop from looping
    // forever, and a trailing partial frame is dropped.
    for (int start = 0; start + frameSize <= numSamples; start += std::max (1, hop))
    {
        const auto pitch = estimatePitch (samples + start, frameSize, sampleRate, minHz, maxHz);
        frames.push_back ({ start, pitch.frequency, pitch.clarity, rms (samples + start, frameSize) });
    }
    return frames;
}

std::vector<double> envelopeShape (const float* samples, int frameSize, double sampleRate, const EnvelopeOptions& options,
                                   double shiftSemitones)
{
    // The next power of two at or above the frame size; for example, 1000 becomes 1024.
    int fftSize = 1;
    while (fftSize < frameSize)
        fftSize *= 2;
    const auto magnitudes = magnitudeSpectrum (samples, frameSize, fftSize);
    const int bins = static_cast<int> (magnitudes.size()); // fftSize/2 + 1

    std::vector<double> logSpectrum (magnitudes.size());
    double peak = -1e300;
    // The 1e-12 keeps empty bins finite in dB; the next loop raises every bin to at least floorDb
    // below the peak, so deep nulls cannot dominate the shape.
    for (size_t k = 0; k < magnitudes.size(); ++k)
        peak = std::max (peak, logSpectrum[k] = toDb (magnitudes[k] + 1e-12));
    for (auto& v : logSpectrum)
        v = std::max (v, peak - options.floorDb);

    // Points of the envelope (log2 frequency, dB). A periodic frame is read at its harmonics,
    // so its own pitch and the valleys between the harmonics drop out; anything else by the
    // upper envelope: the largest value within ±spreadHz, then its running mean.
    std::vector<double> pointOctave, pointDb;
    const auto pitch = estimatePitch (samples, frameSize, sampleRate, options.minF0, options.maxF0);
    const double binHz = sampleRate / fftSize;
    const auto at = [&logSpectrum] (int k) { return logSpectrum[static_cast<size_t> (k)]; };
    if (pitch.clarity >= options.minClarity && pitch.frequency > 0.0)
    {
        const double f0 = pitch.frequency;
        // The first condition allows one harmonic past highHz, so interpolation still covers the
        // end of the grid. The second keeps a whole f0 below Nyquist, so the ±0.33 f0 search
        // window fits inside the spectrum.
        for (int harmonic = 1; (harmonic - 1) * f0 <= options.highHz && harmonic * f0 < 0.5 * sampleRate - f0; ++harmonic)
        {
            // The search window is a third of f0 either side of the harmonic, clamped to bins 1 to
            // bins-2 so that best-1 and best+1 exist.
            const int from = std::max (1, static_cast<int> (std::ceil ((harmonic - 0.33) * f0 / binHz)));
            const int to = std::min (bins - 2, static_cast<int> (std::floor ((harmonic + 0.33) * f0 / binHz)));
            int best = from;
            for (int k = from; k <= to; ++k)
                if (at (k) > at (best))
                    best = k;
            // The parabola through the peak bin and its neighbours gives the peak's height.
            const double offset = vertexOffset (at (best - 1), at (best), at (best + 1));
            // The parabola's value at its vertex, here - 0.25·(before - after)·offset, corrects
            // for the harmonic falling between bins.
            const double height = at (best) - 0.25 * (at (best - 1) - at (best + 1)) * offset;
            pointOctave.push_back (std::log2 ((best + offset) * binHz));
            pointDb.push_back (height);
        }
    }
    else
    {
        // The spread is at least one bin; for example, 200 Hz at 46.875 Hz per bin rounds to 4
        // bins.
        const int spread = std::max (1, static_cast<int> (std::lround (options.spreadHz / binHz)));
        std::vector<double> upper (logSpectrum.size());
        for (int k = 0; k < bins; ++k)
        {
            double top = -1e300;
            for (int j = std::max (0, k - spread); j <= std::min (bins - 1, k + spread); ++j)
                top = std::max (top, at (j));
            upper[static_cast<size_t> (k)] = top;
        }
        // Starts at bin 1 because bin 0 would need log2(0).
        for (int k = 1; k < bins; ++k)
        {
            double sum = 0.0;
            int count = 0;
            for (int j = std::max (0, k - spread); j <= std::min (bins - 1, k + spread); ++j, ++count)
                sum += upper[static_cast<size_t> (j)];
            pointOctave.push_back (std::log2 (k * binHz));
            pointDb.push_back (sum / count);
        }
    }

    // Linear in log frequency between the points (a power-law spectrum stays a straight line),
    // and beyond the outermost ones along the outermost segment.
    std::vector<double> logFrequency, envelope;
    size_t segment = 0;
    // The grid runs from lowHz to highHz in 1/24-octave steps, and the tolerance includes highHz
    // itself; for example, 100–800 Hz gives 73 points.
    for (double octave = 0.0; options.lowHz * std::exp2 (octave) <= options.highHz + 1e-9; octave += 1.0 / 24.0)
    {
        // The shift moves where the curve is sampled, not the curve, so a reference read at -shift
        // lines up with a signal whose formants moved by +shift.
        const double x = std::log2 (options.lowHz) + octave + shiftSemitones / 12.0;
        // With a single point the curve is constant; with none it is 0.
        double value = pointDb.empty() ? 0.0 : pointDb.front();
        // x only increases, so the segment index only moves forward. It stops at the last segment,
        // so points past either end are extrapolated along the outermost segment, with t below 0
        // or above 1.
        while (segment + 2 < pointOctave.size() && pointOctave[segment + 1] < x)
            ++segment;
        if (segment + 1 < pointOctave.size())
        {
            // The floor avoids dividing by zero when two points share a frequency.
            const double width = std::max (1e-12, pointOctave[segment + 1] - pointOctave[segment]);
            const double t = (x - pointOctave[segment]) / width;
            value = (1.0 - t) * pointDb[segment] + t * pointDb[segment + 1];
        }
        logFrequency.push_back (octave);
        envelope.push_back (value);
    }
    // Removing the mean and the tilt leaves only the envelope's shape, so overall level and
    // spectral slope do not affect later correlations.
    return detrend (logFrequency, envelope);
}

EnvelopeComparison compareEnvelopes (const float* reference, const float* signal, int numSamples, double sampleRate,
                                     const EnvelopeOptions& options)
{
    EnvelopeComparison result;
    // A frame is at least 64 samples, and frames overlap by half.
    const int frameSize = std::max (64, static_cast<int> (std::lround (options.frameSeconds * sampleRate)));
    const int hop = frameSize / 2;

    double loudest = 0.0;
    for (int start = 0; start + frameSize <= numSamples; start += hop)
        loudest = std::max (loudest, rms (reference + start, frameSize));
    // The level threshold is relative to the loudest reference frame; for example, -30 dB gives
    // about 0.0316 times its RMS.
    const double minRms = loudest * std::pow (10.0, options.minLevelDb / 20.0);

    double sum = 0.0;
    for (int start = 0; start + frameSize <= numSamples; start += hop)
    {
        // frames counts every frame, while voicedFrames counts only the frames that pass both
        // skips and are compared.
        ++result.frames;
        // Frames are skipped when the whole reference is silent or the frame is too quiet.
        if (loudest <= 0.0 || rms (reference + start, frameSize) < minRms)
            continue;
        // estimatePitch is called here without a frequency range, so its default range from the
        // declaration applies.
        if (estimatePitch (reference + start, frameSize, sampleRate).clarity < options.minClarity)
            continue;
        const auto a = envelopeShape (reference + start, frameSize, sampleRate, options, -options.formantShiftSemitones);
        const auto b = envelopeShape (signal + start, frameSize, sampleRate, options);
        // Shapes are zero-mean; the floor keeps a flat envelope's leftover ripple from
        // correlating by chance.
        const double floor = static_cast<double> (a.size()) * options.flatDb * options.flatDb;
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            ab += a[i] * b[i];
            aa += a[i] * a[i];
            bb += b[i] * b[i];
        }
        // The same floor in both terms pulls the correlation towards 0 when either shape's ripple
        // is small compared with flatDb per point.
        const double c = ab / std::sqrt ((aa + floor) * (bb + floor));
        result.correlations.push_back (c);
        sum += c;
    }
    result.voicedFrames = static_cast<int> (result.correlations.size());
    // The mean covers compared frames only, and is 0 when none passed.
    result.meanCorrelation = result.voicedFrames > 0 ? sum / result.voicedFrames : 0.0;
    return result;
}

double meanEnvelopeCorrelation (const float* reference, const float* signal, int numSamples, double sampleRate,
                                const EnvelopeOptions& options)
{
    return compareEnvelopes (reference, signal, numSamples, sampleRate, options).meanCorrelation;
}

// Over each full 4096-sample frame from start, compares the measured level of each harmonic of f0
// between 200 and 4000 Hz with the voice's formant response. After detrending, the score is 1 -
// errorPower/shapePower, where 1 is a perfect match. Returns the lowest frame score, or 1.0 when
// no full frame fits.
double worstFormantMatch (const std::vector<float>& x, int start, double f0, const SyntheticVoice& voice)
{
    constexpr int frame = 4096;
    double worst = 1.0;
    for (int offset = start; offset + frame <= static_cast<int> (x.size()); offset += frame)
    {
        std::vector<double> logFrequency, difference, expected;
        for (int k = 1; k * f0 < 4000.0; ++k)
        {
            if (k * f0 < 200.0)
                continue;
            const double measuredDb = toDb (magnitudeAt (x.data() + offset, frame, k * f0, voice.sampleRate) + 1e-9);
            const double formantDb = formantResponseDb (voice, k * f0);
            logFrequency.push_back (std::log2 (k * f0));
            difference.push_back (measuredDb - formantDb);
            expected.push_back (formantDb);
        }
        // Detrending the difference discards any constant gain and spectral tilt between the
        // signal and the model, so only shape mismatch lowers the score.
        const auto error = detrend (logFrequency, difference);
        const auto shape = detrend (logFrequency, expected);
        double errorPower = 0.0, shapePower = 0.0;
        for (size_t i = 0; i < error.size(); ++i)
        {
            errorPower += error[i] * error[i];
            shapePower += shape[i] * shape[i];
        }
        worst = std::min (worst, 1.0 - errorPower / shapePower);
    }
    return worst;
}

// Removes the least-squares line from y. When all x values are equal, sxx is 0 and only the mean
// is removed. For example, x = 0, 1, 2 and y = 1, 3, 5 give a slope of 2 and residuals of all
// zeros.
std::vector<double> detrend (const std::vector<double>& x, const std::vector<double>& y)
{
    const double n = static_cast<double> (x.size());
    if (x.empty())
        return {};
    const double mx = std::accumulate (x.begin(), x.end(), 0.0) / n;
    const double my = std::accumulate (y.begin(), y.end(), 0.0) / n;
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    const double slope = sxx > 0.0 ? sxy / sxx : 0.0;
    std::vector<double> r (y.size());
    for (size_t i = 0; i < y.size(); ++i)
        r[i] = y[i] - my - slope * (x[i] - mx);
    return r;
}

// Pearson correlation over the shorter length; it is 0 for empty input or when either input is
// constant.
double correlation (const std::vector<double>& a, const std::vector<double>& b)
{
    const size_t n = std::min (a.size(), b.size());
    if (n == 0)
        return 0.0;
    const double ma = std::accumulate (a.begin(), a.begin() + static_cast<long> (n), 0.0) / static_cast<double> (n);
    const double mb = std::accumulate (b.begin(), b.begin() + static_cast<long> (n), 0.0) / static_cast<double> (n);
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// Resamples with a Kaiser-windowed sinc, beta 8, spanning 32 zero crossings each side; when
// downsampling, the cutoff drops with the ratio to suppress aliasing.
std::vector<float> resample (const std::vector<float>& x, double fromRate, double toRate)
{
    constexpr int halfTaps = 32;
    constexpr double beta = 8.0;
    // A power series for the modified Bessel function I0, used to build the Kaiser window.
    const auto bessel = [] (double v) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 30; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    const double ratio = toRate / fromRate;
    const double cutoff = 0.97 * std::min (1.0, ratio); // of the input's Nyquist frequency
    const double reach = halfTaps / cutoff;             // input samples on each side
    // For example, 44100 samples converted from 44.1 kHz to 48 kHz give 48000 output samples.
    const auto length = static_cast<size_t> (std::floor (static_cast<double> (x.size()) * ratio));
    std::vector<float> out (length, 0.0f);
    for (size_t i = 0; i < length; ++i)
    {
        // Position of output sample i in input samples; input samples past either end count as
        // zero.
        const double centre = static_cast<double> (i) / ratio;
        const long first = std::max (0L, static_cast<long> (std::ceil (centre - reach)));
        const long last = std::min (static_cast<long> (x.size()) - 1, static_cast<long> (std::floor (centre + reach)));
        double sum = 0.0;
        for (long j = first; j <= last; ++j)
        {
            // t is measured in zero crossings of the scaled sinc, so u reaches ±1 at the window's
            // edges.
            const double t = (static_cast<double> (j) - centre) * cutoff;
            const double sinc = std::fabs (t) < 1e-12 ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
            const double u = t / halfTaps;
            const double window = bessel (beta * std::sqrt (std::max (0.0, 1.0 - u * u))) / bessel (beta);
            // Multiplying by cutoff keeps the DC gain at 1 when the kernel widens for
            // downsampling.
            sum += cutoff * sinc * window * x[static_cast<size_t> (j)];
        }
        out[i] = static_cast<float> (sum);
    }
    return out;
}
