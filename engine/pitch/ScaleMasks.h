#pragma once

#include <cstdint>

namespace murmelio
{

/** Pitch-class set of a fixed scale: bit k allows pitch class k counted from C.
    `key` is the root (0 … 11, C … B), `scale` an index of the scale names; negative scales
    read as CHROMATIC, and AUTO, AUTO PENTA and anything past them as the full chromatic set. */
std::uint16_t makeScaleMask (int key, int scale) noexcept;

} // namespace murmelio
