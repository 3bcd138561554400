#pragma once

namespace murmelio
{

// The colour saturation curve of the colour shaper and of the sidechain colour path.

/** Saturates x: drive in dB, amount of even-order asymmetry in percent. */
float saturate (float x, float driveDb, float amountPercent) noexcept;

/** The two gains of the curve that depend on the drive alone: input gain g and output level c. */
struct SaturationGains
{
    float inputGain;
    float outputLevel;
};
SaturationGains saturationGains (float driveDb) noexcept;

/** `saturate` with its drive gains computed beforehand (the same result, bit for bit). */
float saturateWithGains (float x, SaturationGains gains, float amountPercent) noexcept;

} // namespace murmelio
