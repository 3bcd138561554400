/*
 * Renders the band-limited carrier oscillator: renderOscillatorSample advances the caller's phase,
 * then oscillatorSampleAt picks a waveform by colour. Below colour 0.5 it calls sawTriangleBlend,
 * which smooths the saw's jump with a PolyBLEP and the triangle's corners with a BLAMP, both
 * placed by polyBlepDistance. From 0.5 up it builds a PolyBLEP saw inline.
 */
#include "engine/dsp/Oscillator.h"

#include "engine/dsp/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

double polyBlepDistance (double phase, double edge, double increment) noexcept
{
    // Wraps to the nearer occurrence of the edge: increment 0.01, phase 0.995, edge 0 gives 99.5,
    // past the half cycle of 50, so it becomes 99.5 − 100 = −0.5.
    double x = (phase - edge) / increment;
    const double halfCycle = 0.5 / increment;
    if (x > halfCycle)
        x -= 1.0 / increment;
    else if (x < -halfCycle)
        x += 1.0 / increment;
    return std::abs (x) < 1.0 ? x : 2.0;
}

float sawTriangleBlend (double phase, double increment, float shape) noexcept
{
    // Shape 0.25 or less gives m = 0, all triangle; 0.5 or more gives m = 1, all saw.
    const float m = std::clamp ((shape - 0.25f) * 4.0f, 0.0f, 1.0f);

    // The triangle runs a quarter cycle ahead of the saw.
    double q = phase + 0.25;
    if (q >= 1.0)
        q = phase - 0.75;
    double tri = 4.0 * std::abs (q - 0.5) - 1.0;

    // Two-sample polynomial BLAMP on both corners.
    auto blamp = [] (double x) {
        if (x == 2.0)
            return 0.0;
        const double v = x < 0.0 ? x + 1.0 : 1.0 - x;
        return v * v * v / 6.0;
    };
    tri = tri - 8.0 * increment * blamp (polyBlepDistance (q, 0.0, increment))
          + 8.0 * increment * blamp (polyBlepDistance (q, 0.5, increment));

    const double x = polyBlepDistance (phase, 0.0, increment);
    double b = 0.0;
    if (x != 2.0)
        b = x < 0.0 ? (x + 1.0) * (x + 1.0) * 0.5 : -(1.0 - x) * (1.0 - x) * 0.5;
    const double saw = 2.0 * phase - 1.0 - 2.0 * b;

    return static_cast<float> (saw * m + (1.0 - m) * tri);
}

float renderOscillatorSample (double& phase, double increment, float colour) noexcept
{
    advanceOscillatorPhase (phase, increment);
    return oscillatorSampleAt (phase, increment, colour, -0.1834 * std::sin (twoPi * phase));
}

float oscillatorSampleAt (double phase, double increment, float colour, double s) noexcept
{
    if (colour < 0.5f)
    {
        // Colour 0 … 0.5 maps to shape 0.35 … 0.5, so m runs 0.4 … 1.
        const float shape = colour * 0.3f + 0.35f;
        return static_cast<float> (static_cast<double> (sawTriangleBlend (phase, increment, shape)) + s);
    }

    double y = 2.0 * phase - 1.0 + s;
    if (increment > phase)
    {
        const double t = phase / increment;
        y -= 2.0 * t - t * t - 1.0;
    }
    else if (phase > 1.0 - increment)
    {
        const double t = (phase - 1.0) / increment;
        y -= t * t + 2.0 * t + 1.0;
    }
    return static_cast<float> (y);
}

} // namespace murmelio
