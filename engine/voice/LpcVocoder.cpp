#include "engine/voice/LpcVocoder.h"

#include "engine/dsp/Kernels.h"
#include "engine/dsp/LinearPrediction.h"
#include "engine/dsp/kernels/LatticeRun.h"
#include "engine/voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace murmelio
{

void LpcVocoder::prepare (double engineRate)
{
    sampleRate = engineRate;
    maxWindowLength = std::max (1, static_cast<int> (std::lround (0.08 * engineRate)));
    hop = std::max (16, static_cast<int> (std::lround (0.004 * engineRate)));
    ringLength = 3 * maxWindowLength + 8;
    ring.assign (static_cast<size_t> (ringLength) + 1, 0.0f); // the last entry repeats the first
    frame.assign (static_cast<size_t> (framePadding + maxWindowLength + framePadding), 0.0);
    window.assign (static_cast<size_t> (maxWindowLength), 0.0f);
    readBack.assign (static_cast<size_t> (maxWindowLength), 0);
    readFraction.assign (static_cast<size_t> (maxWindowLength), 0.0f);
    windowRise = -1.0f; // the window is new
    setWindow (30.0f, 0.75f);
    reset();
}

void LpcVocoder::configure (const VoiceSettings& s) noexcept
{
    order = std::clamp (static_cast<int> (std::lround (s.lpcOrder * sampleRate / 31250.0)), 2, maxOrder);
    hop = std::max (16, static_cast<int> (std::lround (s.lpcHopMs * 0.001 * sampleRate)));
    const float step = std::pow (2.0f, s.formantShift / 12.0f);
    const bool newStep = step != readStep;
    readStep = step;
    preEmphasis = s.preEmphasis;
    aheadDueAt = 0; // the hop may have changed
    setWindow (s.lpcWindowMs, s.windowRise);
    if (newStep)
        makeReadPositions();
    makeLagWindow (lagWindow, maxOrder, s.lagWindowHz, sampleRate);
}

void LpcVocoder::setWindow (float windowMs, float riseFraction) noexcept
{
    const int c = static_cast<int> (std::lround (windowMs * 0.001 * sampleRate));
    int n = c > maxWindowLength ? maxWindowLength : std::max (c, 64);
    // Never past the prepared buffers (only reachable at absurdly low rates or unprepared).
    n = std::min (n, static_cast<int> (window.size()));
    if (n == windowLength && riseFraction == windowRise)
        return;
    windowLength = n;
    windowRise = riseFraction;
    ahead.entries = 0;
    aheadDueAt = 0;
    if (n >= 2)
        makeAnalysisWindow (window.data(), n, riseFraction);
    makeReadPositions();
}

void LpcVocoder::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    hopCounter = hop;
    writePosition = 0;
    previousInput = 0.0f;
    std::fill (std::begin (targetReflection), std::end (targetReflection), 0.0f);
    std::fill (std::begin (reflection), std::end (reflection), 0.0f);
    std::fill (std::begin (reflectionStep), std::end (reflectionStep), 0.0f);
    std::fill (std::begin (latticeState), std::end (latticeState), 0.0f);
    std::fill (std::begin (heldReflection), std::end (heldReflection), 0.0f);
    std::fill (std::begin (directForm), std::end (directForm), 0.0f);
    std::fill (std::begin (directFormStep), std::end (directFormStep), 0.0f);
    targetGain = gain = gainStep = heldGain = 0.0f;
    hasHeld = false;
    ahead.entries = 0;
    aheadDueAt = 0;
}

LpcVocoder::Glide LpcVocoder::analyse() noexcept
{
    const int n = windowLength;
    if (n < 2 || n > maxWindowLength)
        return {};

    // The part of the frame built ahead, if it is this frame's, then the rest of it; held in
    // double precision, with zeros around it for the correlation kernel.
    const int newest = (writePosition - 1 + ringLength) % ringLength;
    double autocorrelation[coefficientCount];
    int first = 0;
    if (ahead.entries > 0 && ahead.newest == newest && ahead.length == n && ahead.step == readStep
        && ahead.order == order)
    {
        first = ahead.entries;
        std::copy (ahead.sums, ahead.sums + order + 1, autocorrelation);
    }
    else
    {
        std::fill (autocorrelation, autocorrelation + order + 1, 0.0);
    }
    ahead.entries = 0;
    aheadDueAt = 0;
    double* const f = frame.data() + framePadding;
    buildFrame (first, n, newest);
    std::fill (f + n, f + n + framePadding, 0.0);
    for (int a = first; a < n; a += piece)
        correlatePiece (a, std::min (piece, n - a), autocorrelation);

    for (int k = 0; k <= order; ++k)
        autocorrelation[k] *= lagWindow[k];

    if (freeze)
        return { true, hasHeld ? heldReflection : nullptr, heldGain };

    // Silence, and a voice that brought NaN or infinity into the frame, give an empty
    // envelope rather than coefficients that would poison the lattice.
    if (! (autocorrelation[0] >= 1e-11 && autocorrelation[0] < 1e300))
    {
        std::fill (std::begin (targetReflection), std::end (targetReflection), 0.0f);
        targetGain = 0.0f;
    }
    else
    {
        const double error = levinsonDurbin (autocorrelation, order, targetReflection);
        std::fill (std::begin (targetReflection) + order + 1, std::end (targetReflection), 0.0f);
        targetGain = static_cast<float> (std::sqrt (std::max (0.0, error) / autocorrelation[0]));
    }

    if (capture)
    {
        std::copy (std::begin (targetReflection), std::end (targetReflection), heldReflection);
        heldGain = targetGain;
        hasHeld = true;
    }
    return { true, targetReflection, targetGain };
}

void LpcVocoder::buildFrame (int first, int end, int newest) noexcept
{
    // The newest sample meets the end of the window; another read step resamples.
    const int n = windowLength;
    double* const f = frame.data() + framePadding;
    const float* w = window.data();
    const float* r = ring.data();
    if (readStep == 1.0f)
    {
        // In runs that end where the ring wraps, so the loop has no branch and vectorises.
        int k = newest - (n - 1) + first;
        if (k < 0)
            k += ringLength;
        for (int i = first; i < end;)
        {
            const int run = std::min (end - i, ringLength - k);
            for (int j = 0; j < run; ++j)
                f[i + j] = r[k + j] * w[i + j];
            i += run;
            k = 0;
        }
    }
    else
    {
        // The ring's last entry repeats its first, so the sample after any index needs no wrap.
        const int interpolated = std::min (end, n - 1); // the newest entry reads the newest sample
        if (interpolated > first)
            kernels().resampledFrame (r, ringLength, newest, readBack.data() + first, readFraction.data() + first,
                                      w + first, interpolated - first, f + first);
        if (end == n)
            f[n - 1] = r[newest] * w[n - 1];
    }
}

void LpcVocoder::makeReadPositions() noexcept
{
    // Entry i reads (n − 1 − i)·step samples before the newest: a whole number of samples back
    // and a fraction toward the next, the same for every frame, as the newest is a whole sample.
    const int n = std::min (windowLength, static_cast<int> (readBack.size()));
    const double step = readStep;
    for (int i = 0; i < n; ++i)
    {
        const double position = -static_cast<double> (n - 1 - i) * step;
        const double whole = std::floor (position);
        readBack[static_cast<size_t> (i)] = static_cast<int> (-whole);
        readFraction[static_cast<size_t> (i)] = static_cast<float> (position - whole);
    }
}

void LpcVocoder::prepareAhead() noexcept
{
    // Most samples have no piece due: a comparison, no division.
    if (hopCounter + 1 < aheadDueAt)
        return;
    const int n = windowLength;
    if (n < 2 || n > maxWindowLength || hopCounter >= hop)
        return;

    // Whole pieces only, spread evenly over the hop; the last entries, which only the newest
    // samples reach, are left to the analysis.
    const int due = static_cast<int> (static_cast<long long> (n) * (hopCounter + 1) / hop) / piece * piece;
    if (due <= ahead.entries)
    {
        aheadDueAt = nextPieceDue();
        return;
    }

    const int remaining = hop - hopCounter; // samples until the analysis
    const int newest = (writePosition - 1 + remaining) % ringLength;
    if (ahead.entries == 0 || ! (ahead.newest == newest && ahead.length == n && ahead.step == readStep && ahead.order == order))
        ahead = { 0, newest, n, readStep, order, {} };

    // Entry i reads the voice (n − 1 − i)·step samples before the newest, and the sample after
    // that where it interpolates: it has arrived when that lies at least remaining + 1 back (one
    // entry more is left for the rounding of the read positions).
    const int arrived = n - 2 - static_cast<int> (std::ceil ((remaining + 1) / static_cast<double> (readStep)));
    const int end = std::min (due, arrived) / piece * piece;
    if (end > ahead.entries)
    {
        buildFrame (ahead.entries, end, newest);
        for (int a = ahead.entries; a < end; a += piece)
            correlatePiece (a, piece, ahead.sums);
        ahead.entries = end;
    }
    // Where the voice had not arrived yet, the next sample tries again.
    aheadDueAt = end < due ? hopCounter + 2 : nextPieceDue();
}

int LpcVocoder::nextPieceDue() const noexcept
{
    // The smallest hopCounter + 1 at which another whole piece is due.
    const long long entries = ahead.entries + piece;
    return static_cast<int> ((entries * hop + windowLength - 1) / windowLength);
}

void LpcVocoder::correlatePiece (int first, int count, double* sums) const noexcept
{
    double part[coefficientCount];
    kernels().autocorrelate (frame.data() + framePadding + first, count, order, part);
    for (int k = 0; k <= order; ++k)
        sums[k] += part[k];
}

void LpcVocoder::glideTowards (const float* target, float targetGainValue) noexcept
{
    if (target == nullptr)
    {
        std::fill (std::begin (reflectionStep) + 1, std::end (reflectionStep), 0.0f);
        gainStep = 0.0f;
        std::fill (std::begin (directFormStep), std::end (directFormStep), 0.0f);
        return;
    }
    const float inverseHop = 1.0f / static_cast<float> (hop);
    for (int i = 1; i <= maxOrder; ++i)
        reflectionStep[i] = (target[i] - reflection[i]) * inverseHop;
    gainStep = (targetGainValue - gain) * inverseHop;
    updateDirectForm (target);
}

void LpcVocoder::processBlock (const float* voice, const float* carrier, const bool* freezeFlags,
                               const bool* captureFlags, float* out, int count) noexcept
{
    if (ringLength == 0)
    {
        std::fill (out, out + std::max (0, count), 0.0f); // not prepared
        return;
    }

    // The consonant enhancer reads the direct form at every sample, so while it is kept the
    // samples go one by one.
    if (directFormEnabled)
    {
        for (int i = 0; i < count; ++i)
        {
            setHoldFlags (freezeFlags[i], captureFlags[i]);
            out[i] = processSample (voice[i], carrier[i]);
        }
        return;
    }

    for (int begin = 0; begin < count; begin += maxStretch)
    {
        const int n = std::min (maxStretch, count - begin);
        processStretch (voice + begin, carrier + begin, freezeFlags + begin, captureFlags + begin, out + begin, n);
    }
}

void LpcVocoder::processStretch (const float* voice, const float* carrier, const bool* freezeFlags,
                                 const bool* captureFlags, float* out, int count) noexcept
{
    // The voice and its analyses first: an analysis changes the glide at its sample, which the
    // lattice run then takes at that sample. The gain glides here.
    LatticeChange changes[maxChanges];
    int changeCount = 0;
    const float inverseHop = 1.0f / static_cast<float> (hop);
    for (int n = 0; n < count; ++n)
    {
        freeze = freezeFlags[n];
        capture = captureFlags[n];
        const float e = voice[n] - preEmphasis * previousInput;
        previousInput = voice[n];
        ring[static_cast<std::size_t> (writePosition)] = e;
        if (writePosition == 0)
            ring[static_cast<std::size_t> (ringLength)] = e;
        if (++writePosition == ringLength)
            writePosition = 0;

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            const Glide g = analyse();
            if (g.glides && changeCount < maxChanges)
            {
                float* const target = changeTargets[changeCount];
                if (g.target != nullptr)
                    std::copy (g.target, g.target + coefficientCount, target);
                changes[changeCount++] = { n, g.target != nullptr ? target : nullptr, inverseHop };
                gainStep = g.target != nullptr ? (g.targetGain - gain) * inverseHop : 0.0f;
            }
        }
        gain += gainStep;
        stretchGains[n] = gain;
    }
    prepareAhead();

    kernels().latticeRun ({ order, reflection, reflectionStep, latticeState, carrier, out, count, changes, changeCount });
    for (int n = 0; n < count; ++n)
        out[n] *= stretchGains[n];
}

void LpcVocoder::updateDirectForm (const float* target) noexcept
{
    if (! directFormEnabled)
        return;
    double a[coefficientCount] = {};
    reflectionToDirectForm (target, order, a);
    const float hopLength = static_cast<float> (hop);
    for (int j = 1; j <= maxOrder; ++j)
        directFormStep[j] = (static_cast<float> (a[j]) - directForm[j]) / hopLength;
}

} // namespace murmelio
