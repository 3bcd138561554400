#pragma once

#include <cstdint>

namespace murmelio
{

// A 32-bit xorshift generator. Its owner keeps it, so blocks handed the same generator share one
// sequence of noise; it is never reseeded.
struct XorshiftNoise
{
    std::uint32_t state = 0x12345678u;

    /** Advances the state one step (the right shift is logical) and returns it. */
    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** The next state read as a signed 32-bit integer times 2^−31: uniform in −1 … 1. */
    float nextSample() noexcept
    {
        return static_cast<float> (static_cast<std::int32_t> (next())) * 4.656612873077393e-10f;
    }
};

} // namespace murmelio
