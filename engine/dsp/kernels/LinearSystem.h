#pragma once

// What the de-esser's block form hands the linear-run kernel (KernelTable::linearRun,
// engine/dsp/Kernels.h); designLinearSystem (LinearDesign.h) fills the systems.
namespace murmelio
{

/** A linear time-invariant system of up to maxStates states and maxOutputs outputs on one
    input, ready to run a stretch of `length` samples at once. Per sample: state' = a·state + b·x,
    y = c·state + d·x. Over a stretch x[0 … length − 1], with the state s at its start:
    y_o[n] = Σ_j stateToOutput[o][j][n]·s[j] + Σ_m inputToOutput[o][m][n]·x[m], and the state
    at its end is Σ_j stateToState[j]·s[j] + Σ_m inputToState[m]·x[m]. */
struct alignas (64) LinearSystem
{
    static constexpr int maxStates = 8;
    static constexpr int maxOutputs = 2;
    static constexpr int length = 8;
    // The stretch's rows first, where vectors load them whole.
    float stateToOutput[maxOutputs][maxStates][length] {};
    float inputToOutput[maxOutputs][length][length] {};
    float stateToState[maxStates][maxStates] {};
    float inputToState[length][maxStates] {};
    float a[maxStates][maxStates] {}; // a[j][i]: state j's part in the next state i
    float b[maxStates] {};
    float c[maxOutputs][maxStates] {};
    float d[maxOutputs] {};
    int states = 0;
    int outputs = 0;
};

/** Systems on one input, run together (each with its own state) by linearRun. */
struct LinearRun
{
    static constexpr int maxSystems = 2;
    const LinearSystem* systems[maxSystems];
    float* states[maxSystems];
    float* outputs[maxSystems][LinearSystem::maxOutputs];
    int systemCount;
    const float* in;
    int count;
};

} // namespace murmelio
