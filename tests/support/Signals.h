#pragma once

#include <cstdint>
#include <vector>

// Test signals and measurements shared by every test executable.

/** The frequency of a MIDI note (69 = 440 Hz), and the note of a frequency. */
double noteFrequency (double note);
double frequencyNote (double frequency);

/** The number of samples in `seconds` at a rate, rounded. */
int samplesAt (double seconds, double sampleRate);

std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f);

/** Root mean square of a range of samples. */
double rms (const float* samples, int numSamples);

/** Band-limited sawtooth (harmonics below Nyquist only), peak near `amplitude`, rising ramp. */
std::vector<float> makeSawtooth (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f);

/** Uniform white noise in [−amplitude, amplitude]; the same seed gives the same noise. */
std::vector<float> makeWhiteNoise (int numSamples, std::uint32_t seed = 1, float amplitude = 1.0f);

/** A resonance of the synthetic vocal tract. */
struct Formant
{
    double frequency;
    double bandwidth;
};

/** A synthetic voice: a band-limited pulse train at f0 through fixed formant resonators. */
struct SyntheticVoice
{
    double f0 = 150.0;
    double sampleRate = 48000.0;
    int numSamples = 48000;
    std::vector<Formant> formants { { 700.0, 90.0 }, { 1200.0, 100.0 }, { 2600.0, 140.0 } };
    double vibratoRateHz = 0.0;
    double vibratoDepthCents = 0.0;
    double jitter = 0.0;      // random period-to-period frequency deviation, as a fraction of f0
    double noiseLevel = 0.0;  // breath noise added to the source, relative to its RMS
    float rmsLevel = 0.1f;    // RMS of the result
    std::uint32_t seed = 1;
};

std::vector<float> makeVoice (const SyntheticVoice& voice);

/** Magnitude in dB of the voice's formant filter at a frequency (0 dB at DC). */
double formantResponseDb (const SyntheticVoice& voice, double frequency);

/** Amplitude of the sinusoid at `frequency` (Blackman-Harris windowed Goertzel): a sine of
    amplitude A reads as A. Its selectivity reaches about 90 dB four bins away. */
double magnitudeAt (const float* samples, int numSamples, double frequency, double sampleRate);

double toDb (double amplitude);

/** Hann-windowed magnitude spectrum of the first fftSize samples (power of two, zero-padded
    when fewer); bins 0 … fftSize/2, scaled so that a sine of amplitude A peaks near A. */
std::vector<double> magnitudeSpectrum (const float* samples, int numSamples, int fftSize);

/** Welch average (Hann frames of fftSize, half overlapping) of the power spectrum, in dB
    per bin 0 … fftSize/2; the smooth spectrum of a noisy signal. */
std::vector<double> averagedSpectrumDb (const float* samples, int numSamples, int fftSize);

/** Frequency of the largest value of a spectrum (bins of sampleRate/fftSize) between two
    frequencies, after smoothing over ±smoothBins bins. */
double spectrumPeakBetween (const std::vector<double>& spectrumDb, double sampleRate, double lowHz, double highHz,
                            int smoothBins = 2);

/** Frequencies of the peaks of an all-pole (linear-prediction) envelope of the signal,
    ascending, found on a 1 Hz grid between minHz and maxHz. */
std::vector<double> envelopePeaks (const float* samples, int numSamples, double sampleRate,
                                   int order, double minHz, double maxHz);
