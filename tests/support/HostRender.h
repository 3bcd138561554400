#pragma once

#include "tests/support/HostRunner.h"

#include <string>
#include <vector>

// A render through the test host, as the end-to-end tests read it.
struct HostRender
{
    HostRun run;
    std::vector<float> out; // channel 0, as the host wrote it (not shifted by the latency)
    int sampleRate = 0;
    int latency = 0;        // as the host reported it
    std::string error;      // why there is no output, when there is none

    /** The output from `latency` samples on: aligned with the input. */
    std::vector<float> aligned() const;

    /** Measurements of the stretch from `from` to `to` seconds. */
    double f0 (double from, double to, double minHz, double maxHz) const;
    double levelDb (double from, double to) const;
    double levelAtDb (double from, double to, double frequency) const;
};

/** Runs `host` with `arguments`, which make it write its output to `output`, and reads channel 0
    of that file. */
HostRender renderWithHost (const std::string& host, const std::vector<std::string>& arguments, const std::string& output);
