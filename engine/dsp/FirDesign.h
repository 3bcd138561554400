#pragma once

namespace murmelio
{

/** The modified Bessel function of the first kind and order 0, by its power series (29 terms). */
double besselI0 (double x) noexcept;

/** A linear-phase Kaiser-windowed sinc low-pass of numTaps (odd) taps with unity gain at DC:
    `cutoff` is the pass band's edge as a share of half the rate, `beta` the window's shape. */
void designKaiserLowPass (double* taps, int numTaps, double cutoff, double beta) noexcept;

} // namespace murmelio
