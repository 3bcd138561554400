#pragma once

namespace murmelio
{

// The band-limited carrier oscillator shared by the voice engine and every synthesizer
// voice. The caller owns the phase (0 … 1, one cycle = 1) and advances it through here.

/** Advances the phase by one sample and returns the next sample: a soft saw/triangle
    mixture below colour 0.5, a PolyBLEP saw from 0.5 up, both with an added sine that
    strengthens the fundamental. */
float renderOscillatorSample (double& phase, double increment, float colour) noexcept;

/** The two halves of renderOscillatorSample, for callers that take the sine of many phases at
    once: the phase advanced by one sample, and the sample at that phase given its added sine,
    −0.1834·sin(2π·phase). */
inline void advanceOscillatorPhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}
float oscillatorSampleAt (double phase, double increment, float colour, double addedSine) noexcept;

/** The band-limited saw/triangle mixture at a phase; shape 0.5 or more is all saw. */
float sawTriangleBlend (double phase, double increment, float shape) noexcept;

/** Signed distance in samples from the phase to the nearest occurrence of an edge,
    or 2 when no edge lies within one sample. */
double polyBlepDistance (double phase, double edge, double increment) noexcept;

} // namespace murmelio
