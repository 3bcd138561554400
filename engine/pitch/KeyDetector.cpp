/*
 * Builds a running estimate of the melody's key from the voiced notes it is fed. addObservation
 * folds each note into a twelve-bin pitch-class histogram whose old weight decays. update calls
 * estimate only on every 64th call, and only once enough weight has gathered. estimate scores all
 * 24 keys and applies the adopt, challenge or keep rule to tonic, minor and valid. setKey seeds
 * the histogram so that a chosen key holds against later estimates. pitchClassMask turns the
 * established key into a ScaleMasks bit set.
 */
#include "engine/pitch/KeyDetector.h"

#include "engine/pitch/ScaleMasks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace murmelio
{

namespace
{
// Krumhansl-Kessler probe-tone ratings, tonic first.
constexpr float keyProfiles[2][12] = {
    { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f },
    { 6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f },
};
// The scales of a major and a minor key, and their pentatonic subsets.
constexpr int keyScales[2] = { scaleMajor, scaleMinor };
constexpr int pentatonicScales[2] = { scaleMajorPenta, scaleMinorPenta };

// Applied once per observation, so half the weight is gone after about 1733 observations
// (0.9996^1733 ≈ 0.5).
constexpr float decay = 0.9996f;          // halves old weight in about 14 s of singing
constexpr int estimateInterval = 64;      // update calls per estimate
// The total can never pass 2500, since w is at most 1 and 1 / (1 − 0.9996) = 2500; 40 takes at
// least 40 full-weight frames.
constexpr float minimumTotal = 40.0f;     // weight needed before any estimate
constexpr int matureObservations = 625;   // below this the best key is adopted at once
constexpr float changeMargin = 0.03f;     // lead a challenger needs
constexpr int persistenceFrames = 375;    // voiced frames a challenger must lead for
} // namespace

void KeyDetector::addObservation (float note, float energyDb) noexcept
{
    // The first test is false for NaN as well as for huge values, which keeps lround in range.
    if (! (std::abs (note) < 1.0e6f) || ! std::isfinite (energyDb))
        return;

    // Maps −50 dB and below to the 0.1 floor and −20 dB and above to 1; for example, −35 dB gives
    // 0.5.
    const float level = std::clamp ((energyDb + 50.0f) / 30.0f, 0.1f, 1.0f);
    const long nearest = std::lround (note);
    // Full weight on an exact semitone, falling to zero at 0.4 semitone off; for example, 60.2
    // gives 0.5. A zero-weight frame still decays the bins and is counted.
    const float tuning = std::clamp (1.0f - 2.5f * std::abs (note - static_cast<float> (nearest)), 0.0f, 1.0f);
    const float w = level * tuning;

    for (auto& bin : histogram)
        bin *= decay;
    // The double modulo keeps negative notes in range; for example, −1 goes to bin 11.
    histogram[((nearest % 12) + 12) % 12] += w;
    // Follows the bin sum with the same decay and weight, so no summing loop is needed here.
    histogramTotal = histogramTotal * decay + w;
    if (observationCount < std::numeric_limits<int>::max())
        ++observationCount;
}

void KeyDetector::update() noexcept
{
    // Every call counts, even before enough weight has gathered.
    if (++callCounter < estimateInterval)
        return;
    callCounter = 0;
    // The counter is already reset, so a skipped estimate waits another 64 calls.
    if (histogramTotal < minimumTotal)
        return;
    estimate();
}

void KeyDetector::estimate() noexcept
{
    float sum = 0.0f;
    for (float bin : histogram)
        sum += bin;
    // The bins are centred on their mean so that the profile product below is a Pearson
    // correlation.
    const float average = sum / 12.0f;
    float deviation[12];
    float deviationEnergy = 0.0f;
    for (int j = 0; j < 12; ++j)
    {
        deviation[j] = histogram[j] - average;
        deviationEnergy += deviation[j] * deviation[j];
    }

    int bestKey = 0;
    // Below any reachable score, since the in-scale share is at least 0 and the weighted
    // correlation at least −0.1.
    float bestScore = -10.0f;
    float currentScore = -10.0f;
    for (int mode = 0; mode < 2; ++mode)
    {
        const float* profile = keyProfiles[mode];
        float profileMean = 0.0f;
        for (int j = 0; j < 12; ++j)
            profileMean += profile[j];
        profileMean /= 12.0f;
        float profileEnergy = 0.0f;
        for (int j = 0; j < 12; ++j)
            profileEnergy += (profile[j] - profileMean) * (profile[j] - profileMean);
        // The tiny term keeps a flat histogram (deviationEnergy 0) from dividing by zero; it gives
        // a correlation near 0.
        const float norm = std::sqrt (profileEnergy * deviationEnergy + 1e-12f);

        for (int k = 0; k < 12; ++k)
        {
            float product = 0.0f;
            for (int j = 0; j < 12; ++j)
                product += (profile[j] - profileMean) * deviation[(k + j) % 12];
            const float correlation = product / norm;

            float inScale = 0.0f;
            for (int s : degreesOfScale (keyScales[mode]))
                inScale += histogram[(k + s) % 12];
            // The share of all weight on the key's scale degrees (0 … 1) plus the weighted
            // correlation (−1 … 1).
            const float score = inScale / (sum + 1e-9f) + correlationWeight * correlation;

            // Strict, so on a tie the key tried earlier wins: the lower tonic, and major before
            // minor.
            if (score > bestScore)
            {
                bestScore = score;
                bestKey = k + 12 * mode;
            }
            // The score of the established key, which is C major until a key has been adopted.
            if (k == tonic && (mode == 1) == minor)
                currentScore = score;
        }
    }

    bool adopt = false;
    if (! valid)
    {
        valid = true;
        adopt = true;
    }
    else if (observationCount < matureObservations || bestKey == currentKey())
    {
        // Before 625 observations, or when the best key already is the current key, the best key
        // is taken as is and any challenger is dropped.
        adopt = true;
    }
    else if (bestScore < currentScore + changeMargin)
    {
        // A challenger that fails the margin at any estimate loses its accumulated lead time.
        candidateKey = -1;
    }
    else if (bestKey != candidateKey)
    {
        candidateKey = bestKey;
        // The lead is timed in observations (voiced frames), not in estimates.
        candidateSince = observationCount;
    }
    else if (observationCount - candidateSince >= persistenceFrames)
    {
        // The same challenger has led by the margin at every estimate for at least 375
        // observations.
        adopt = true;
    }

    if (adopt)
    {
        minor = bestKey >= 12;
        tonic = bestKey % 12;
        candidateKey = -1;
    }
}

void KeyDetector::setKey (int key) noexcept
{
    if (key < 0 || key > 23)
        return;

    // Seeds the key's scale degrees with its profile values, scaled so they sum to 100. That
    // equals histogramTotal, and it is above minimumTotal, so estimates resume on the next 64th
    // call.
    std::fill (std::begin (histogram), std::end (histogram), 0.0f);
    candidateKey = -1;
    candidateSince = 0;
    valid = true;
    tonic = key % 12;
    minor = key >= 12;

    const int mode = minor ? 1 : 0;
    float degreeSum = 0.0f;
    const auto& degrees = degreesOfScale (keyScales[mode]);
    for (int s : degrees)
        degreeSum += keyProfiles[mode][s];
    for (int s : degrees)
        histogram[(tonic + s) % 12] = keyProfiles[mode][s] * 100.0f / degreeSum;

    observationCount = matureObservations; // the change rule applies at once
    histogramTotal = 100.0f;
}

std::uint16_t KeyDetector::pitchClassMask (bool pentatonic) const noexcept
{
    // With no key established, every pitch class stays allowed.
    if (! valid)
        return allPitchClasses;
    const int mode = minor ? 1 : 0;
    return makeScaleMask (tonic, pentatonic ? pentatonicScales[mode] : keyScales[mode]);
}

void KeyDetector::reset() noexcept
{
    std::fill (std::begin (histogram), std::end (histogram), 0.0f);
    histogramTotal = 0.0f;
    tonic = 0;
    candidateKey = -1;
    observationCount = 0;
    candidateSince = 0;
    minor = false;
    valid = false;
}

} // namespace murmelio
