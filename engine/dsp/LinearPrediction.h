#pragma once

namespace murmelio
{

// The designs behind the linear-prediction vocoder, apart from its running state.

/** The asymmetric analysis window of `length` (at least 2) samples: a raised-cosine rise over
    `riseFraction` of it (at least one sample, and one short of the whole), then a quarter-cosine
    fall, so the newest samples weigh most. */
void makeAnalysisWindow (float* window, int length, float riseFraction) noexcept;

/** The Gaussian lag window exp(−½·(2π·bandwidth·k/rate)²) for lags 1 … maxLag, and 1.001 at
    lag 0: a little white noise that keeps the recursion well conditioned. */
void makeLagWindow (double* lagWindow, int maxLag, double bandwidthHz, double sampleRate) noexcept;

/** The Levinson–Durbin recursion on autocorrelation r[0 … order] (r[0] > 0): writes the
    reflection coefficients to reflection[1 … order], each limited to ±0.995 so that the lattice
    they describe stays stable, and returns the final prediction error power. */
double levinsonDurbin (const double* autocorrelation, int order, float* reflection) noexcept;

/** The step-up from reflection[1 … order] to the direct form a[1 … order] of
    A(z) = 1 + a1·z^−1 + …; writes a[0] = 1 and leaves the entries past order alone. */
void reflectionToDirectForm (const float* reflection, int order, double* directForm) noexcept;

} // namespace murmelio
