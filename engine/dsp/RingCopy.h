#pragma once

#include <algorithm>

namespace murmelio
{

// Copies into and out of a circular buffer of `length` samples in at most two runs: up to its
// end, then from its start. count must not exceed length; each returns the position after the copy.

inline int writeToRing (float* ring, int length, int position, const float* in, int count) noexcept
{
    const int head = std::min (count, length - position);
    std::copy_n (in, head, ring + position);
    std::copy_n (in + head, count - head, ring);
    return position + count >= length ? position + count - length : position + count;
}

inline int readFromRing (const float* ring, int length, int position, float* out, int count) noexcept
{
    const int head = std::min (count, length - position);
    std::copy_n (ring + position, head, out);
    std::copy_n (ring, count - head, out + head);
    return position + count >= length ? position + count - length : position + count;
}

} // namespace murmelio
