#pragma once

#include "tests/support/Signals.h"

#include <vector>

// Measurements of what a voice effect made of its input: the pitch of a stretch of samples
// and how closely one signal's spectral envelope follows another's. Plain C++, shared by the
// engine tests and the end-to-end tests.

/** The pitch of a stretch: its frequency and how periodic it is (the normalised
    autocorrelation at the chosen period, near 1 for a clean tone, low for noise). */
struct PitchEstimate
{
    double frequency = 0.0; // 0 when nothing periodic was found
    double clarity = 0.0;
};

/** Normalised autocorrelation over the periods of maxHz … minHz, refined by a parabola; the
    shortest period whose peak comes within 7 % of the best is taken, so that multiples of
    the period (octaves down) do not win. Within 0.5 % on clean tones and voices. */
PitchEstimate estimatePitch (const float* samples, int numSamples, double sampleRate,
                             double minHz = 70.0, double maxHz = 800.0);

/** The frequency of estimatePitch. */
double estimateF0 (const float* samples, int numSamples, double sampleRate,
                   double minHz = 70.0, double maxHz = 800.0);

/** One analysis frame of a pitch track. */
struct PitchFrame
{
    int start = 0;          // first sample of the frame
    double frequency = 0.0;
    double clarity = 0.0;
    double rms = 0.0;
};

/** estimatePitch on frames of frameSize samples, hop samples apart. */
std::vector<PitchFrame> trackPitch (const float* samples, int numSamples, double sampleRate,
                                    int frameSize, int hop, double minHz = 70.0, double maxHz = 800.0);

/** Settings of the envelope comparison. */
struct EnvelopeOptions
{
    double frameSeconds = 0.04;   // analysis frame (Hann), hop half of it
    double lowHz = 200.0;         // the compared band
    double highHz = 4000.0;
    double minF0 = 70.0;          // pitch range of the frames
    double maxF0 = 800.0;
    double spreadHz = 200.0;      // upper-envelope half-width for frames without a clear pitch
    double flatDb = 1.0;          // a shape whose RMS is well below this counts as flat (scores near 0)
    double formantShiftSemitones = 0.0; // the signal's formants are the reference's moved by this much
    double floorDb = 60.0;         // spectrum floored this far below the frame's peak
    double minClarity = 0.6;       // a reference frame is voiced when its pitch clarity reaches this
    double minLevelDb = -30.0;     // … and its RMS is within this of the loudest frame's
};

/** The log-spectral envelope (dB) of the frame at `samples`: a periodic frame (pitch clarity of
    minClarity or more) is read at the peaks of its harmonics, interpolated linearly over log
    frequency, so its pitch and the valleys between harmonics drop out; another frame by its
    upper envelope (running maximum over ±spreadHz, then a running mean). On a grid of
    1/24 octave from lowHz to highHz (moved by shiftSemitones), with level and tilt (the
    least-squares line over log frequency) removed: the formant shape alone. */
std::vector<double> envelopeShape (const float* samples, int frameSize, double sampleRate,
                                   const EnvelopeOptions& options = {}, double shiftSemitones = 0.0);

/** Frame-by-frame comparison of the envelope shapes of two aligned signals. */
struct EnvelopeComparison
{
    double meanCorrelation = 0.0;      // over the voiced frames of the reference; 0 if there are none
    int voicedFrames = 0;
    int frames = 0;
    std::vector<double> correlations;  // one per voiced frame
};

/** Compares `signal` with `reference` (the voice) over their common length: the correlation
    of the envelope shapes per frame (Pearson, with flatDb² added to each shape's variance), for
    the frames where the reference is voiced.
    1 means the signal carries the reference's formants; a carrier that ignores them scores
    near 0. */
EnvelopeComparison compareEnvelopes (const float* reference, const float* signal, int numSamples,
                                     double sampleRate, const EnvelopeOptions& options = {});

/** The mean correlation of compareEnvelopes. */
double meanEnvelopeCorrelation (const float* reference, const float* signal, int numSamples,
                                double sampleRate, const EnvelopeOptions& options = {});

/** How much of a synthetic voice's formant shape a signal carries, per frame of 4096 samples
    from `start`, the smallest over the frames: the log amplitudes of the harmonics of f0 between
    200 Hz and 4 kHz against the voice's formant response there, level and tilt free.
    1 is a perfect match; a carrier without the formants scores about 0. */
double worstFormantMatch (const std::vector<float>& signal, int start, double f0, const SyntheticVoice& voice);

/** Residual of y after its least-squares line over x. */
std::vector<double> detrend (const std::vector<double>& x, const std::vector<double>& y);

/** Pearson correlation of two equally long sequences (0 if either is constant). */
double correlation (const std::vector<double>& a, const std::vector<double>& b);

/** The signal at another sample rate, by windowed-sinc interpolation (Kaiser, 32 zero crossings
    each side, cut-off just below the lower Nyquist frequency). */
std::vector<float> resample (const std::vector<float>& samples, double fromRate, double toRate);
