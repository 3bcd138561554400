#pragma once

#include <vector>

// Test signals and measurements shared by every test executable.
std::vector<float> makeSine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f);

/** Root mean square of a range of samples. */
double rms (const float* samples, int numSamples);
