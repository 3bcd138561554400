/*
 * Designs Kaiser-windowed sinc low-pass filters: besselI0 gives the window's shape, and
 * designKaiserLowPass multiplies the ideal response by the window, then rescales the taps to sum
 * to 1.
 */
#include "engine/dsp/FirDesign.h"

#include "engine/dsp/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

double besselI0 (double x) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 29; ++k)
    {
        const double ratio = x / (2.0 * k);
        term *= ratio * ratio;
        sum += term;
    }
    return sum;
}

void designKaiserLowPass (double* taps, int numTaps, double cutoff, double beta) noexcept
{
    const int centre = (numTaps - 1) / 2;
    const double i0Beta = besselI0 (beta);
    double sum = 0.0;
    for (int i = 0; i < numTaps; ++i)
    {
        const int c = i - centre;
        const double ideal = c == 0 ? cutoff : std::sin (cutoff * pi * c) / (pi * c);
        // u runs from −1 to 1 across the taps; numTaps must exceed 1.
        const double u = 2.0 * i / (numTaps - 1) - 1.0;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - u * u))) / i0Beta;
        taps[i] = ideal * window;
        sum += taps[i];
    }
    for (int i = 0; i < numTaps; ++i)
        taps[i] /= sum;
}

} // namespace murmelio
