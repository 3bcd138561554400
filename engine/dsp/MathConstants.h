#pragma once

namespace murmelio
{

inline constexpr double pi = 3.1415926535897932384626433832795;
inline constexpr double twoPi = 2.0 * pi;

/** √3 to four figures, as the engine's levels were tuned with it: a uniform value in −1 … 1
    times this has unit variance. */
inline constexpr float sqrtThree = 1.732f;

} // namespace murmelio
