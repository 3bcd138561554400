#pragma once

#include <cstdint>
#include <initializer_list>

/** A pitch-class set written out by hand, bit k for pitch class k from C. */
inline std::uint16_t classes (std::initializer_list<int> pitchClasses)
{
    unsigned mask = 0;
    for (int pc : pitchClasses)
        mask |= 1u << pc;
    return static_cast<std::uint16_t> (mask);
}
