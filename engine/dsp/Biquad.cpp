#include "engine/dsp/Biquad.h"

#include "engine/dsp/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

namespace
{
void store (Biquad& s, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    s.b0 = static_cast<float> (b0 / a0);
    s.b1 = static_cast<float> (b1 / a0);
    s.b2 = static_cast<float> (b2 / a0);
    s.a1 = static_cast<float> (a1 / a0);
    s.a2 = static_cast<float> (a2 / a0);
}
} // namespace

void Biquad::makeLowPass (double sampleRate, double frequency, double q) noexcept
{
    const double w = twoPi * std::min (0.49 * sampleRate, frequency) / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    store (*this, (1.0 - cosW) * 0.5, 1.0 - cosW, (1.0 - cosW) * 0.5, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

void Biquad::makeHighPass (double sampleRate, double frequency, double q) noexcept
{
    // At or past Nyquist the design turns unstable (low host rates meet the 4.5 kHz
    // sibilance filter), so the frequency is limited as for the low-pass.
    const double w = twoPi * std::min (0.49 * sampleRate, frequency) / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    store (*this, (1.0 + cosW) * 0.5, -(1.0 + cosW), (1.0 + cosW) * 0.5, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

void Biquad::makePeak (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    // A band centred at or near Nyquist has nothing to act on at this rate, and its design
    // would be unstable there: it passes the signal unchanged.
    if (! (frequency > 0.0 && frequency < 0.49 * sampleRate))
    {
        store (*this, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
        return;
    }

    const double w = twoPi * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a = std::pow (10.0, gainDb / 40.0);
    store (*this, 1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);
}

void Biquad::makeFirstOrderHighPass (double sampleRate, double frequency) noexcept
{
    const double n = std::tan (pi * std::min (0.49 * sampleRate, frequency) / sampleRate);
    b0 = static_cast<float> (1.0 / (1.0 + n));
    b1 = static_cast<float> (-1.0 / (1.0 + n));
    b2 = 0.0f;
    a1 = static_cast<float> ((n - 1.0) / (1.0 + n));
    a2 = 0.0f;
}

void Biquad::makeFirstOrderLowPass (double sampleRate, double frequency) noexcept
{
    const double n = std::tan (pi * std::min (0.49 * sampleRate, frequency) / sampleRate);
    b0 = static_cast<float> (n / (n + 1.0));
    b1 = b0;
    b2 = 0.0f;
    a1 = static_cast<float> ((n - 1.0) / (n + 1.0));
    a2 = 0.0f;
}

} // namespace murmelio
