#pragma once

namespace murmelio
{

// One second-order section in transposed direct form II, normalised so that a0 = 1.
// Every fixed filter of the voice engine is one of these or a cascade of them.
// The designers write the five coefficients only, so a running section can be
// redesigned without losing its state.
struct Biquad
{
    float b0 = 1.0f; // feed-forward coefficient of x[n]
    float b1 = 0.0f; // feed-forward coefficient of x[n-1]
    float b2 = 0.0f; // feed-forward coefficient of x[n-2]
    float a1 = 0.0f; // feedback coefficient of y[n-1]: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2
    float a2 = 0.0f; // feedback coefficient of y[n-2]
    float s1 = 0.0f;
    float s2 = 0.0f;

    /** Cookbook low-pass; the frequency is limited to 0.49 of the sample rate. */
    void makeLowPass (double sampleRate, double frequency, double q) noexcept;

    /** Cookbook high-pass; the frequency is limited to 0.49 of the sample rate. */
    void makeHighPass (double sampleRate, double frequency, double q) noexcept;

    /** Cookbook peaking equaliser, amplitude 10^(gain/40); 0 dB passes the signal unchanged,
        and so does a band at 0.49 of the rate or above (or at 0 Hz or below). */
    void makePeak (double sampleRate, double frequency, double q, double gainDb) noexcept;

    /** Bilinear first-order high-pass (b2 = a2 = 0); the frequency is limited to 0.49 of the rate. */
    void makeFirstOrderHighPass (double sampleRate, double frequency) noexcept;

    /** Bilinear first-order low-pass (b2 = a2 = 0); the frequency is limited to 0.49 of the rate. */
    void makeFirstOrderLowPass (double sampleRate, double frequency) noexcept;

    /** Clears the state and keeps the coefficients. */
    void reset() noexcept { s1 = s2 = 0.0f; }

    float processSample (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

} // namespace murmelio
