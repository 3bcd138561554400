/*
 * Checks timeCoefficient and smoothingStep for several time constants and rates by driving a unit
 * step through both update forms.
 */
#include "engine/dsp/TimeConstants.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

// A smoother with time constant τ closes 1 − 1/e of a step in τ·fs samples, in either form.
TEST (TimeConstants, SmootherClosesAllButOneOverEOfAStepInOneTimeConstant)
{
    struct Case { double seconds, sampleRate; };
    for (const Case c : { Case { 0.005, 48000.0 }, Case { 0.02, 44100.0 }, Case { 0.3, 96000.0 } })
    {
        SCOPED_TRACE (c.seconds);
        const float coefficient = timeCoefficient (c.seconds, c.sampleRate);
        const float step = smoothingStep (c.seconds, c.sampleRate);
        float followed = 0.0f, smoothed = 0.0f;
        // E.g. 0.005 s at 48 kHz is 240 samples.
        const int samples = static_cast<int> (std::lround (c.seconds * c.sampleRate));
        for (int i = 0; i < samples; ++i)
        {
            // Coefficient form: each sample multiplies the remaining distance to 1 by the
            // coefficient.
            followed = 1.0f + (followed - 1.0f) * coefficient;
            smoothed += (1.0f - smoothed) * step;
        }
        EXPECT_NEAR (followed, 1.0 - std::exp (-1.0), 2e-3);
        EXPECT_NEAR (smoothed, 1.0 - std::exp (-1.0), 2e-3);
        // The two forms agree only if step = 1 − coefficient.
        EXPECT_NEAR (coefficient + step, 1.0f, 1e-6f);
    }
}
