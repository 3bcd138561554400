#pragma once

// What the synthesizer hands its kernels (KernelTable::lowpassCoefficients and synthLowpasses,
// engine/dsp/Kernels.h).
namespace murmelio
{

/** The synthesizer's low-pass law: the cutoff follows the envelope up to maxCutoff. */
struct LowpassLaw
{
    double sampleRate;
    float maxCutoff;
    float damping; // 1 / resonance
};

/** The sounding voices of the synthesizer side by side over a stretch of samples, one lane each:
    per sample and lane the low-pass input, its coefficients g and h, and the envelope; out takes
    the low-pass output weighted by envelope^2.5. state1 and state2 are the low-passes' states. */
struct alignas (64) SynthLanes
{
    static constexpr int maxLanes = 16;
    static constexpr int length = 64;
    float input[length][maxLanes];
    float g[length][maxLanes];
    float h[length][maxLanes];
    float envelope[length][maxLanes];
    float out[length][maxLanes];
    float state1[maxLanes];
    float state2[maxLanes];
    float damping;
};

} // namespace murmelio
