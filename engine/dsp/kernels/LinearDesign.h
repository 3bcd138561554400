#pragma once

#include "engine/dsp/kernels/LinearSystem.h"

// The design of a filter that runs a stretch of samples at once (linearRun).
namespace murmelio
{

/** Fills `system` for a filter of `states` states and `outputs` outputs whose one sample is
    `step (state, x, nextState, y)` (all in double, linear in state and x): the one-sample
    matrices come from the step on unit states and a unit input, the stretch's from their powers.
    Allocation-free. */
template <class Step>
void designLinearSystem (LinearSystem& system, int states, int outputs, Step step) noexcept
{
    constexpr int maxN = LinearSystem::maxStates, maxP = LinearSystem::maxOutputs, length = LinearSystem::length;
    system = LinearSystem {};
    system.states = states;
    system.outputs = outputs;

    double a[maxN][maxN] {}, b[maxN] {}, c[maxP][maxN] {}, d[maxP] {}; // a[i][j]: state j into next i
    {
        double unit[maxN] {}, next[maxN] {}, y[maxP] {};
        for (int j = 0; j < states; ++j)
        {
            unit[j] = 1.0;
            step (unit, 0.0, next, y);
            unit[j] = 0.0;
            for (int i = 0; i < states; ++i)
                a[i][j] = next[i];
            for (int o = 0; o < outputs; ++o)
                c[o][j] = y[o];
        }
        step (unit, 1.0, next, y);
        for (int i = 0; i < states; ++i)
            b[i] = next[i];
        for (int o = 0; o < outputs; ++o)
            d[o] = y[o];
    }

    for (int i = 0; i < states; ++i)
    {
        system.b[i] = static_cast<float> (b[i]);
        for (int j = 0; j < states; ++j)
            system.a[j][i] = static_cast<float> (a[i][j]);
    }
    for (int o = 0; o < outputs; ++o)
    {
        system.d[o] = static_cast<float> (d[o]);
        for (int j = 0; j < states; ++j)
            system.c[o][j] = static_cast<float> (c[o][j]);
    }

    // power = a^n, response[n] = a^n·b: the state's and the input's ways to sample n.
    double power[maxN][maxN] {}, response[length][maxN] {}, impulse[maxP][length] {};
    for (int i = 0; i < states; ++i)
        power[i][i] = 1.0;
    for (int i = 0; i < states; ++i)
        response[0][i] = b[i];
    for (int n = 0; n < length; ++n)
    {
        for (int o = 0; o < outputs; ++o)
            for (int j = 0; j < states; ++j)
            {
                double sum = 0.0;
                for (int i = 0; i < states; ++i)
                    sum += c[o][i] * power[i][j];
                system.stateToOutput[o][j][n] = static_cast<float> (sum);
            }

        double next[maxN][maxN] {};
        for (int i = 0; i < states; ++i)
            for (int j = 0; j < states; ++j)
                for (int k = 0; k < states; ++k)
                    next[i][j] += a[i][k] * power[k][j];
        for (int i = 0; i < states; ++i)
            for (int j = 0; j < states; ++j)
                power[i][j] = next[i][j];

        if (n + 1 < length)
            for (int i = 0; i < states; ++i)
                for (int k = 0; k < states; ++k)
                    response[n + 1][i] += a[i][k] * response[n][k];
    }

    for (int o = 0; o < outputs; ++o)
    {
        impulse[o][0] = d[o];
        for (int n = 1; n < length; ++n)
            for (int i = 0; i < states; ++i)
                impulse[o][n] += c[o][i] * response[n - 1][i];
        for (int m = 0; m < length; ++m)
            for (int n = m; n < length; ++n)
                system.inputToOutput[o][m][n] = static_cast<float> (impulse[o][n - m]);
    }

    for (int i = 0; i < states; ++i)
    {
        for (int j = 0; j < states; ++j)
            system.stateToState[j][i] = static_cast<float> (power[i][j]);
        for (int m = 0; m < length; ++m)
            system.inputToState[m][i] = static_cast<float> (response[length - 1 - m][i]);
    }
}

} // namespace murmelio
