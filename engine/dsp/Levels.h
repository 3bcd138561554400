#pragma once

namespace murmelio
{

// Level conversions shared by the processor and the window.
/** 10^(dB/20); −100 dB or less is exactly silence. */
float decibelsToGain (float decibels) noexcept;

/** 20·log10(level); a level of 0, below −100 dB, or not a number reads as −100 dB. */
float gainToDecibels (float level) noexcept;

} // namespace murmelio
