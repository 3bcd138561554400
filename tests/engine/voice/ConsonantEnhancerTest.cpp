/*
 * Tests the consonant enhancer, which works sample by sample on a processed sample with the dry
 * voice alongside and takes an LpcVocoder on each call. amounts turns three clarity settings into
 * the enhancer's clamped Amounts. beginCall reports whether any amount is active and turns the
 * vocoder's direct form on or off to match. The cases check that zero amounts pass the sample
 * unchanged, that switching off clears state, the fricative boost and its slow level match,
 * sibilance from the voice's high band, deeper formant valleys, bounded output on extreme input,
 * and processing without allocation.
 */
#include "engine/voice/ConsonantEnhancer.h"
#include "engine/voice/LpcVocoder.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ConsonantEnhancerTestAccess.h"
#include "tests/support/LpcVocoderTestAccess.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
constexpr double fs = 48000.0;

// Routes the settings through amountsFrom, so the tests exercise the enhancer's own clamping and
// dB conversion.
ConsonantEnhancer::Amounts amounts (float enhance, float sibilance, float fricative)
{
    VoiceSettings s;
    s.clarityEnhance = enhance;
    s.claritySibilance = sibilance;
    s.clarityFricative = fricative;
    return ConsonantEnhancer::amountsFrom (s);
}

// A sibilant: white noise above 3 kHz only.
std::vector<float> hiss (int n)
{
    auto noise = makeWhiteNoise (n, 21, 0.3f);
    // Two 5 kHz high-passes with Q 0.5412 and 1.3066 cascade to a fourth-order Butterworth slope;
    // the fixed seed 21 makes every call return the same hiss.
    Biquad h[2];
    h[0].makeHighPass (fs, 5000.0, 0.5412);
    h[1].makeHighPass (fs, 5000.0, 1.3066);
    for (auto& x : noise)
        x = h[1].processSample (h[0].processSample (x));
    return noise;
}

struct ConsonantEnhancerTest : testing::Test
{
    ConsonantEnhancer enhancer;
    LpcVocoder vocoder;

    void SetUp() override
    {
        enhancer.prepare (fs);
        vocoder.prepare (fs);
        // The vocoder gets default VoiceSettings before any test uses it.
        vocoder.configure (VoiceSettings());
    }

    // voice must be at least as long as sample, since each sample is paired with the voice sample
    // at the same index; enhancer state carries over between calls.
    std::vector<float> run (const std::vector<float>& voice, const std::vector<float>& sample, const ConsonantEnhancer::Amounts& a)
    {
        std::vector<float> out (sample.size());
        for (size_t i = 0; i < sample.size(); ++i)
            out[i] = enhancer.processSample (voice[i], sample[i], a, vocoder);
        return out;
    }
};
} // namespace

TEST_F (ConsonantEnhancerTest, AmountsAreClampedAndZeroLeavesTheSignalAlone)
{
    // Enhance 2.0 clamps to 1.3 and sibilance 1.5 to 1.0, while fricative 0.3 maps to 2.7 dB, a
    // factor of about 1.365.
    const auto a = amounts (2.0f, 1.5f, 0.3f);
    EXPECT_EQ (a.enhance, 1.3f);
    EXPECT_EQ (a.sibilance, 1.0f);
    EXPECT_NEAR (a.fricativeGain, std::pow (10.0f, 2.7f / 20.0f), 1e-6f);
    // A NaN enhance and a negative sibilance, with fricative at zero, count as no amount at all.
    EXPECT_EQ (amounts (NAN, -1.0f, 0.0f).any(), false);

    const auto none = amounts (0.0f, 0.0f, 0.0f);
    // With nothing active, beginCall returns false and leaves direct form off, and processing must
    // return the sample bit for bit.
    EXPECT_FALSE (enhancer.beginCall (none, vocoder));
    EXPECT_FALSE (vocoder.isDirectFormEnabled());
    const auto voice = hiss (4800);
    const auto sample = makeSine (300.0, fs, 4800, 0.3f);
    EXPECT_EQ (run (voice, sample, none), sample);
}

TEST_F (ConsonantEnhancerTest, SwitchingOffClearsTheStateOnce)
{
    const auto on = amounts (0.5f, 0.5f, 0.3f);
    EXPECT_TRUE (enhancer.beginCall (on, vocoder));
    EXPECT_TRUE (vocoder.isDirectFormEnabled());
    run (hiss (4800), makeSine (300.0, fs, 4800, 0.3f), on);
    // Test access reads private state: after a run the enhancer is marked used and its level
    // tracker holds power.
    EXPECT_TRUE (ConsonantEnhancerTestAccess::used (enhancer));
    EXPECT_GT (ConsonantEnhancerTestAccess::levelInputPower (enhancer), 0.0f);

    // One call with zero amounts clears the used flag, postfilter readiness and every cleared
    // state value, and disables direct form.
    EXPECT_FALSE (enhancer.beginCall (amounts (0.0f, 0.0f, 0.0f), vocoder));
    EXPECT_FALSE (ConsonantEnhancerTestAccess::used (enhancer));
    EXPECT_FALSE (ConsonantEnhancerTestAccess::postfilterReady (enhancer));
    EXPECT_FALSE (vocoder.isDirectFormEnabled());
    for (float v : ConsonantEnhancerTestAccess::clearedState (enhancer))
        EXPECT_EQ (v, 0.0f);
}

TEST_F (ConsonantEnhancerTest, FricativeLiftsTheOutputThenTheLevelMatchPullsItBack)
{
    const auto a = amounts (0.0f, 0.0f, 1.0f); // up to 9 dB
    const auto vowelVoice = makeSine (200.0, fs, 48000, 0.3f);
    const auto sample = makeSine (440.0, fs, 3 * 48000, 0.2f);

    // A vowel never counts as fricative: the output is the input.
    const auto settled = run (vowelVoice, std::vector<float> (sample.begin(), sample.begin() + 48000), a);
    // A 200 Hz sine voice leaves the fricative envelope at exactly zero over one second, so the
    // output matches the input within 1e-6.
    EXPECT_EQ (ConsonantEnhancerTestAccess::fricativeEnvelope (enhancer), 0.0f);
    for (size_t i = 0; i < settled.size(); i += 101)
        EXPECT_NEAR (settled[i], sample[i], 1e-6f);

    // A sibilant raises it towards ×2.818 within a few milliseconds.
    const auto sibilant = hiss (2 * 48000);
    const auto out = run (sibilant, std::vector<float> (sample.begin() + 48000, sample.end()), a);
    // The reference is the RMS of the first 20 ms (960 samples) of the second part of the sample.
    const double before = rms (sample.data() + 48000, 960);
    EXPECT_GT (rms (out.data() + 480, 480) / before, 2.4); // 10 to 20 ms in
    // The last 100 ms of two seconds of hiss must be back within 5 percent of the input level,
    // showing that the level match has undone the boost.
    EXPECT_NEAR (rms (out.data() + 96000 - 4800, 4800) / before, 1.0, 0.05);
}

TEST_F (ConsonantEnhancerTest, QuietVoiceNeverCountsAsFricative)
{
    const auto a = amounts (0.0f, 0.0f, 1.0f);
    auto faint = hiss (4800);
    for (auto& x : faint)
        x *= 1e-4f; // power far below 1e-6
    run (faint, makeSine (440.0, fs, 4800, 0.2f), a);
    EXPECT_EQ (ConsonantEnhancerTestAccess::fricativeEnvelope (enhancer), 0.0f);
}

TEST_F (ConsonantEnhancerTest, SibilanceMixesInTheVoiceAboveFourAndAHalfKilohertz)
{
    const auto voice = makeWhiteNoise (48000, 22, 0.3f);
    const auto sample = makeSine (300.0, fs, 48000, 0.3f);
    // The same voice and sample run twice with a reset between them, so only the sibilance amount
    // differs.
    const auto plain = run (voice, sample, amounts (0.0f, 0.0f, 0.0f));
    enhancer.reset();
    const auto bright = run (voice, sample, amounts (0.0f, 0.5f, 0.0f));

    // The first half second is skipped, and 2048-point spectra are averaged over the second half.
    const auto plainSpectrum = averagedSpectrumDb (plain.data() + 24000, 24000, 2048);
    const auto brightSpectrum = averagedSpectrumDb (bright.data() + 24000, 24000, 2048);
    // Averages power rather than dB over bins lo to hi inclusive; a bin is 48000/2048, about 23.4
    // Hz, so 8 to 12 kHz spans bins 341 to 512.
    auto bandDb = [] (const std::vector<double>& s, double lo, double hi) {
        double sum = 0.0;
        int count = 0;
        for (int k = static_cast<int> (lo / fs * 2048); k <= static_cast<int> (hi / fs * 2048); ++k, ++count)
            sum += std::pow (10.0, s[static_cast<size_t> (k)] / 10.0);
        return 10.0 * std::log10 (sum / count);
    };
    // The 300 Hz sine has almost nothing between 8 and 12 kHz, so sibilance must lift that band by
    // more than 40 dB.
    EXPECT_GT (bandDb (brightSpectrum, 8000.0, 12000.0), bandDb (plainSpectrum, 8000.0, 12000.0) + 40.0);
    // Below the crossover the voice adds next to nothing (fourth-order slope).
    EXPECT_LT (bandDb (brightSpectrum, 500.0, 1500.0), bandDb (brightSpectrum, 8000.0, 12000.0) - 30.0);
    // The sibilance sits at the output's level: 2·0.5·(output/voice) of the voice's band.
    EXPECT_NEAR (rms (bright.data() + 24000, 24000), rms (sample.data() + 24000, 24000), 0.02); // level match
}

TEST_F (ConsonantEnhancerTest, PostfilterDeepensTheValleysBetweenFormants)
{
    SyntheticVoice v;
    const auto voice = makeVoice (v);
    const auto noise = makeWhiteNoise (v.numSamples, 23, 0.3f);
    const auto a = amounts (1.0f, 0.0f, 0.0f);
    ASSERT_TRUE (enhancer.beginCall (a, vocoder));
    std::vector<float> vocoded (voice.size()), sharpened (voice.size());
    for (size_t i = 0; i < voice.size(); ++i)
    {
        // The enhancer processes each vocoded sample right after the vocoder, so the vocoder is in
        // the state that same sample left it.
        vocoded[i] = vocoder.processSample (voice[i], noise[i]);
        sharpened[i] = enhancer.processSample (voice[i], vocoded[i], a, vocoder);
    }
    const auto before = averagedSpectrumDb (vocoded.data() + 24000, 24000, 4096);
    const auto after = averagedSpectrumDb (sharpened.data() + 24000, 24000, 4096);
    auto at = [] (const std::vector<double>& s, double f) { return s[static_cast<size_t> (std::lround (f / fs * 4096))]; };
    // Depth is the dB difference between the bins at 1200 and 1850 Hz, lround(f/48000·4096), that
    // is 102 and 158; the enhancer must widen it by more than 3 dB.
    const double depthBefore = at (before, 1200.0) - at (before, 1850.0);
    const double depthAfter = at (after, 1200.0) - at (after, 1850.0);
    EXPECT_GT (depthAfter, depthBefore + 3.0);
    // The slow level match keeps the loudness.
    EXPECT_NEAR (toDb (rms (sharpened.data() + 24000, 24000) / rms (vocoded.data() + 24000, 24000)), 0.0, 1.5);
}

TEST_F (ConsonantEnhancerTest, PeakyEnvelopesKeepTheLevelWithinLimits)
{
    // A pure tone drives the reflection coefficients to their ±0.995 limit.
    const auto a = amounts (1.3f, 1.0f, 1.0f);
    enhancer.beginCall (a, vocoder);
    // A 1 kHz sine with hiss added drives the maximum amounts of all three effects at once.
    auto voice = makeSine (1000.0, fs, 2 * 48000, 0.5f);
    const auto hissing = hiss (2 * 48000);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] += hissing[i];
    const auto carrier = makeWhiteNoise (2 * 48000, 25, 0.3f);
    std::vector<float> vocoded (voice.size()), out (voice.size());
    for (size_t i = 0; i < voice.size(); ++i)
    {
        vocoded[i] = vocoder.processSample (voice[i], carrier[i]);
        out[i] = enhancer.processSample (voice[i], vocoded[i], a, vocoder);
        // The assertion stops at the first non-finite sample and reports its index.
        ASSERT_TRUE (std::isfinite (out[i])) << i;
    }
    // Over the second second, the output level relative to the vocoded signal must stay between
    // -12.1 and 6.1 dB.
    const double ratioDb = toDb (rms (out.data() + 48000, 48000) / rms (vocoded.data() + 48000, 48000));
    EXPECT_GT (ratioDb, -12.1);
    EXPECT_LT (ratioDb, 6.1);
}

TEST_F (ConsonantEnhancerTest, RunawayPostfilterRestartsInsteadOfOverflowing)
{
    const auto a = amounts (1.3f, 0.0f, 0.0f);
    enhancer.beginCall (a, vocoder);
    // After beginCall, test access forces order 64 and alternating ±40 direct-form coefficients;
    // every output sample over one second must stay finite.
    LpcVocoderTestAccess::order (vocoder) = 64;
    for (int k = 1; k <= 64; ++k)
        LpcVocoderTestAccess::directForm (vocoder)[k] = k % 2 ? -40.0f : 40.0f; // no predictor looks like this
    const auto sample = makeSine (300.0, fs, 48000, 0.3f);
    // The same sine serves as both voice and sample.
    const auto out = run (sample, sample, a);
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));
}

TEST_F (ConsonantEnhancerTest, ProcessingDoesNotAllocate)
{
    const auto voice = hiss (4800);
    const auto sample = makeSine (300.0, fs, 4800, 0.3f);
    const auto a = amounts (0.5f, 0.5f, 0.3f);
    float sum = 0.0f;
    // The counter is created before beginCall, so turning the enhancer on and off must not
    // allocate, nor may the per-sample loop.
    AllocationCounter counter;
    enhancer.beginCall (a, vocoder);
    for (size_t i = 0; i < sample.size(); ++i)
    {
        vocoder.processSample (voice[i], sample[i]);
        sum += enhancer.processSample (voice[i], sample[i], a, vocoder);
    }
    enhancer.beginCall (amounts (0.0f, 0.0f, 0.0f), vocoder);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
