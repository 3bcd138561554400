/*
 * Tests the LPC vocoder, which analyses the voice in windows at a fixed hop and imposes the
 * resulting envelope on a carrier through a lattice filter. Most tests feed one sample at a time
 * through run and check the averaged spectrum of the output tail for peaks at the synthetic
 * voice's formants. LpcVocoderTestAccess exposes internal state such as reflection coefficients,
 * gain, window, hop, ring length and lattice state. The fixture calls prepare with the rate and
 * then configure with the settings; tests change the fixture's settings before calling it.
 * setHoldFlags takes the freeze and then the capture flag, which decide whether the envelope
 * follows the voice, stays still or uses a captured one.
 */
#include "engine/voice/LpcVocoder.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LpcVocoderTestAccess.h"
#include "tests/support/Signals.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace murmelio;

namespace
{
using Access = LpcVocoderTestAccess;

// Calls processSample once per sample. The carrier must be at least as long as the voice.
std::vector<float> run (LpcVocoder& vocoder, const std::vector<float>& voice, const std::vector<float>& carrier)
{
    std::vector<float> out (voice.size());
    for (size_t i = 0; i < voice.size(); ++i)
        out[i] = vocoder.processSample (voice[i], carrier[i]);
    return out;
}

// Builds one second of synthetic voice at 140 Hz with vibrato and jitter. The default formants sit
// at 700, 1200 and 2600 Hz, each given with a bandwidth.
SyntheticVoice vowel (double sampleRate, std::vector<Formant> formants = { { 700.0, 90.0 }, { 1200.0, 100.0 }, { 2600.0, 140.0 } })
{
    SyntheticVoice v;
    v.sampleRate = sampleRate;
    v.numSamples = static_cast<int> (sampleRate);
    v.f0 = 140.0;
    v.vibratoRateHz = 5.0;
    v.vibratoDepthCents = 30.0;
    v.jitter = 0.005;
    v.formants = std::move (formants);
    return v;
}

// The output's averaged spectrum must peak within `tolerance` of each expected formant.
void expectPeaksNear (const std::vector<float>& out, double sampleRate, const std::vector<double>& expected,
                      double tolerance)
{
    // Analyses only the last half second, 24000 samples at 48 kHz. The larger FFT above 50 kHz
    // keeps the bin width near the 11.7 Hz that 4096 points give at 48 kHz.
    const int length = static_cast<int> (0.5 * sampleRate);
    const int fftSize = sampleRate > 50000.0 ? 8192 : 4096;
    const auto spectrum = averagedSpectrumDb (out.data() + out.size() - static_cast<size_t> (length), length, fftSize);
    // Each peak is searched within ±15 % of its formant and must fall within tolerance × f of it.
    // At 0.05 that is 35 Hz for 700 Hz.
    for (double f : expected)
        EXPECT_NEAR (spectrumPeakBetween (spectrum, sampleRate, 0.85 * f, 1.15 * f, 3), f, tolerance * f)
            << "formant at " << f << " Hz";
}

// With a harmonic carrier, the strongest harmonic around each formant lies next to it.
void expectHarmonicPeaksNear (const std::vector<float>& out, double sampleRate, double f0,
                              const std::vector<double>& expected)
{
    const int length = static_cast<int> (0.5 * sampleRate);
    const float* tail = out.data() + out.size() - static_cast<size_t> (length);
    for (double f : expected)
    {
        double best = 0.0, bestHz = 0.0;
        // Steps through the harmonics k·f0 from ⌊0.85 f/f0⌋ up to 1.15 f. For f0 = 50 and f = 700
        // that is k = 11 to 16, from 550 to 800 Hz.
        for (int k = static_cast<int> (0.85 * f / f0); k * f0 <= 1.15 * f; ++k)
        {
            const double m = magnitudeAt (tail, length, k * f0, sampleRate);
            if (m > best)
            {
                best = m;
                bestHz = k * f0;
            }
        }
        // The allowance is at least 1.1 harmonic spacings, so a harmonic next to the formant
        // passes. For 700 Hz with f0 = 50 it is max(28, 55) = 55 Hz.
        EXPECT_NEAR (bestHz, f, std::max (0.04 * f, 1.1 * f0)) << "formant at " << f << " Hz";
    }
}

struct LpcVocoderTest : testing::Test
{
    LpcVocoder vocoder;
    VoiceSettings settings = withoutPreEmphasis(); // order 30 at 31.25 kHz, 30 ms window, 4 ms hop

    // Without pre-emphasis the imposed envelope is the voice's own, with its formants where
    // the synthetic voice put them; the pre-emphasis tilt moves them by a few per cent.
    static VoiceSettings withoutPreEmphasis()
    {
        VoiceSettings s;
        s.preEmphasis = 0.0f;
        return s;
    }

    void prepare (double rate)
    {
        // prepare sets the rate, and configure then turns the settings into a schedule at that
        // rate. configure is also called alone later to change settings without re-preparing.
        vocoder.prepare (rate);
        vocoder.configure (settings);
    }
};
} // namespace

TEST_F (LpcVocoderTest, CarrierTakesOnTheVoiceFormantsAtEveryRate)
{
    for (double rate : { 16000.0, 22050.0, 44100.0, 48000.0 }) // the engine runs at 50 kHz or less
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        const auto voice = makeVoice (vowel (rate));
        const int n = static_cast<int> (voice.size());
        const auto noise = makeWhiteNoise (n, 11, 0.3f);
        expectPeaksNear (run (vocoder, voice, noise), rate, { 700.0, 1200.0, 2600.0 }, 0.05);

        // The reset gives the sawtooth run a fresh state, so it does not inherit the noise run's
        // envelope or lattice memory.
        vocoder.reset();
        const auto saw = makeSawtooth (50.0, rate, n, 0.3f);
        // A 50 Hz sawtooth has energy only at multiples of 50 Hz, so the harmonic check replaces
        // the spectral-peak check.
        expectHarmonicPeaksNear (run (vocoder, voice, saw), rate, 50.0, { 700.0, 1200.0, 2600.0 });
    }
}

TEST_F (LpcVocoderTest, PreEmphasisBrightensTheEnvelope)
{
    const auto voice = makeVoice (vowel (48000.0));
    const auto noise = makeWhiteNoise (48000, 3, 0.3f);
    // Each tilt is the dB level at the 2000 Hz bin minus the 300 Hz bin. At 48 kHz with 4096
    // points these are bins 170 and 25 after truncation.
    double tilt[2];
    for (int i = 0; i < 2; ++i)
    {
        settings.preEmphasis = i == 0 ? 0.0f : 0.95f;
        prepare (48000.0);
        const auto out = run (vocoder, voice, noise);
        const auto spectrum = averagedSpectrumDb (out.data() + 24000, 24000, 4096);
        tilt[i] = spectrum[static_cast<size_t> (2000.0 / 48000.0 * 4096)] - spectrum[static_cast<size_t> (300.0 / 48000.0 * 4096)];
    }
    // |1 − 0.95·e^−jω| rises by about 12 dB from 300 Hz to 2 kHz (higher up the envelope
    // meets the lag window's white floor).
    const auto emphasisDb = [] (double f) {
        // The squared magnitude |1 − a·e^−jω|² expands to 1 + a² − 2a·cos ω. Ten times its log10
        // is therefore the filter's gain in dB.
        const double w = 2.0 * M_PI * f / 48000.0;
        return 10.0 * std::log10 (1.0 + 0.95 * 0.95 - 2.0 * 0.95 * std::cos (w));
    };
    EXPECT_NEAR (tilt[1] - tilt[0], emphasisDb (2000.0) - emphasisDb (300.0), 3.0);
}

TEST_F (LpcVocoderTest, WhiteCarrierKeepsItsLevel)
{
    prepare (48000.0);
    const auto voice = makeVoice (vowel (48000.0));
    const auto noise = makeWhiteNoise (48000, 3, 0.3f);
    const auto out = run (vocoder, voice, noise);
    // Compares second halves only, after the envelope has settled. Output and carrier levels must
    // agree within 2 dB.
    EXPECT_NEAR (toDb (rms (out.data() + 24000, 24000) / rms (noise.data() + 24000, 24000)), 0.0, 2.0);
}

TEST_F (LpcVocoderTest, SilenceGivesSilence)
{
    prepare (48000.0);
    const std::vector<float> silence (9600, 0.0f);
    const auto noise = makeWhiteNoise (9600, 2);
    // An all-zero voice must give exactly zero, not merely small output.
    for (float y : run (vocoder, silence, noise))
        ASSERT_EQ (y, 0.0f);

    // A voice that stops: within one hop after the window has emptied, the output is silent.
    const auto voice = makeVoice (vowel (48000.0));
    run (vocoder, voice, makeWhiteNoise (48000, 4));
    const auto out = run (vocoder, std::vector<float> (9600, 0.0f), noise);
    // The output must be silent from one full window plus two hops after the silence begins. With
    // a 30 ms window and 4 ms hop at 48 kHz, that is 1440 + 384 = 1824 samples.
    const int silentFrom = Access::windowLength (vocoder) + 2 * Access::hop (vocoder);
    for (size_t i = static_cast<size_t> (silentFrom); i < out.size(); ++i)
        ASSERT_LT (std::abs (out[i]), 1e-6f) << i; // the gain's glide ends within rounding of 0
    // Gain and reflection coefficients themselves must reach zero, so the envelope is emptied
    // rather than only muted.
    EXPECT_LT (std::abs (Access::gain (vocoder)), 1e-6f);
    for (int i = 1; i <= vocoder.getOrder(); ++i)
        EXPECT_LT (std::abs (Access::reflection (vocoder)[i]), 1e-6f);
}

TEST_F (LpcVocoderTest, FormantShiftMovesThePeaksByItsRatio)
{
    for (float shift : { -1.85f, 2.1f, 4.0f })
    {
        SCOPED_TRACE (shift);
        settings.formantShift = shift;
        prepare (48000.0);
        const auto voice = makeVoice (vowel (48000.0));
        const auto noise = makeWhiteNoise (48000, 5, 0.3f);
        // The shift is in semitones, so 4 gives a ratio of 2^(4/12) ≈ 1.26, moving 700 Hz to about
        // 882 Hz. −1.85 gives about 0.90.
        const double ratio = std::pow (2.0, shift / 12.0);
        expectPeaksNear (run (vocoder, voice, noise), 48000.0, { 700.0 * ratio, 1200.0 * ratio, 2600.0 * ratio }, 0.04);
    }
}

TEST_F (LpcVocoderTest, HeldEnvelopeOutlastsTheVoice)
{
    prepare (48000.0);
    const auto vowelA = makeVoice (vowel (48000.0));
    const auto vowelB = makeVoice (vowel (48000.0, { { 350.0, 80.0 }, { 2000.0, 120.0 }, { 3000.0, 160.0 } }));
    const auto noise = makeWhiteNoise (48000, 6, 0.3f);

    // Capture stays on for all of vowel A, and the captured envelope is still held once capture is
    // switched off.
    vocoder.setHoldFlags (false, true);
    run (vocoder, vowelA, noise);
    vocoder.setHoldFlags (false, false);
    EXPECT_TRUE (Access::hasHeld (vocoder));

    // The voice changes vowel while held: the carrier keeps vowel A's formants.
    vocoder.setHoldFlags (true, false);
    // Freezing with an envelope captured imposes vowel A's formants even though the voice now
    // sings vowel B.
    expectPeaksNear (run (vocoder, vowelB, noise), 48000.0, { 700.0, 1200.0, 2600.0 }, 0.04);

    // Released, it follows the voice again.
    vocoder.setHoldFlags (false, false);
    // The vocoder is not reset, and only the last half second is measured, so following resumes
    // within the first half second after release.
    expectPeaksNear (run (vocoder, vowelB, noise), 48000.0, { 350.0, 2000.0, 3000.0 }, 0.04);
}

TEST_F (LpcVocoderTest, FreezeWithNothingCapturedKeepsTheEnvelopeStill)
{
    prepare (48000.0);
    const auto voice = makeVoice (vowel (48000.0));
    const auto noise = makeWhiteNoise (48000, 7, 0.3f);
    // Half a second of voice first gives the envelope something to hold.
    run (vocoder, std::vector<float> (voice.begin(), voice.begin() + 24000), noise);
    // Let the glide in progress finish, then freeze at the next analysis.
    vocoder.setHoldFlags (true, false);
    for (int i = 0; i < Access::hop (vocoder); ++i)
        vocoder.processSample (voice[static_cast<size_t> (24000 + i)], noise[static_cast<size_t> (i)]);
    float reflection[LpcVocoder::coefficientCount];
    // Snapshot of the frozen state. The silence that follows would otherwise empty the envelope,
    // as SilenceGivesSilence shows.
    std::copy_n (Access::reflection (vocoder), LpcVocoder::coefficientCount, reflection);
    const float gain = Access::gain (vocoder);
    run (vocoder, std::vector<float> (9600, 0.0f), noise);
    EXPECT_EQ (Access::gain (vocoder), gain);
    for (int i = 0; i < LpcVocoder::coefficientCount; ++i)
        EXPECT_EQ (Access::reflection (vocoder)[i], reflection[i]) << i;
}

TEST_F (LpcVocoderTest, ScheduleFollowsTheSettingsAndRate)
{
    // Settings go in, and the expected order, window and hop come out in samples. For example, 25
    // ms at 48 kHz is 1200, 15 ms at 44.1 kHz rounds 661.5 to 662, and 4 ms there is 176.4,
    // expected 176. The 1 ms and 0.1 ms case expects 64 and 16 rather than 48 and 4.8. lpcOrder 45
    // gives 64 at both rates, and 35 gives 49 at 44.1 kHz but 54 at 48 kHz.
    struct Case { double rate; int lpcOrder; float windowMs; float hopMs; int order; int window; int hop; };
    for (const Case c : { Case { 48000.0, 45, 25.0f, 4.0f, 64, 1200, 192 },
                          Case { 44100.0, 45, 15.0f, 4.0f, 64, 662, 176 },
                          Case { 44100.0, 35, 30.0f, 4.0f, 49, 1323, 176 },
                          Case { 48000.0, 35, 1.0f, 0.1f, 54, 64, 16 },
                          Case { 48000.0, 30, 200.0f, 4.0f, 46, 3840, 192 },
                          Case { 8000.0, 1, 30.0f, 4.0f, 2, 240, 32 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " " << c.lpcOrder << " " << c.windowMs);
        settings.lpcOrder = c.lpcOrder;
        settings.lpcWindowMs = c.windowMs;
        settings.lpcHopMs = c.hopMs;
        prepare (c.rate);
        EXPECT_EQ (vocoder.getOrder(), c.order);
        EXPECT_EQ (Access::windowLength (vocoder), c.window);
        EXPECT_EQ (Access::hop (vocoder), c.hop);
        // The ring holds three times 80 ms plus 8 samples: 3 × 3840 + 8 = 11528 at 48 kHz.
        EXPECT_EQ (Access::ringLength (vocoder), 3 * static_cast<int> (std::lround (0.08 * c.rate)) + 8);
    }
    settings.formantShift = 12.0f;
    vocoder.configure (settings);
    // Twelve semitones step through the ring at 2^(12/12) = 2, set by configure alone.
    EXPECT_FLOAT_EQ (Access::readStep (vocoder), 2.0f);
}

TEST_F (LpcVocoderTest, ResetStartsAfreshAndTheFirstSampleAnalyses)
{
    prepare (48000.0);
    const auto voice = makeVoice (vowel (48000.0));
    const auto noise = makeWhiteNoise (48000, 8, 0.3f);
    const auto first = run (vocoder, voice, noise);
    vocoder.reset();
    // Silent voice with a carrier of 1 gives exactly 0. A hop counter of 0 shows the analysis ran
    // on this first sample.
    EXPECT_EQ (vocoder.processSample (0.0f, 1.0f), 0.0f);
    EXPECT_EQ (Access::hopCounter (vocoder), 0); // analysed at once
    vocoder.reset();
    // After reset the same input must reproduce the first run bit for bit.
    EXPECT_EQ (run (vocoder, voice, noise), first);

    // Re-prepared at another rate and back, it behaves as new.
    prepare (22050.0);
    run (vocoder, makeVoice (vowel (22050.0)), noise);
    prepare (48000.0);
    // Preparing again must clear everything from the 22.05 kHz run, since the output must match
    // exactly.
    EXPECT_EQ (run (vocoder, voice, noise), first);
}

TEST_F (LpcVocoderTest, PeakyAndHostileVoicesKeepTheLatticeStable)
{
    prepare (48000.0);
    // A loud pure sine gives a nearly singular autocorrelation. Every reflection coefficient up to
    // maxOrder, used or not, must stay within 0.995 in magnitude.
    auto sine = makeSine (1000.0, 48000.0, 48000, 0.9f);
    const auto noise = makeWhiteNoise (48000, 9);
    auto out = run (vocoder, sine, noise);
    for (int i = 1; i <= LpcVocoder::maxOrder; ++i)
        EXPECT_LE (std::abs (Access::reflection (vocoder)[i]), 0.995f + 1e-6f);
    for (float y : out)
        ASSERT_TRUE (std::isfinite (y));

    // A burst of NaN in the voice empties the envelope instead of poisoning it; once the
    // window has passed the burst, the carrier speaks again.
    sine[100] = NAN;
    sine[200] = INFINITY;
    // The vocoder is not reset, so the bad samples at 100 and 200 meet a running state. The output
    // must stay finite and sound again in the second half.
    out = run (vocoder, sine, noise);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE (std::isfinite (out[i])) << i;
    EXPECT_GT (rms (out.data() + 24000, 24000), 0.01);
}

TEST_F (LpcVocoderTest, DirectFormFollowsTheEnvelopeOnlyWhenEnabled)
{
    prepare (48000.0);
    const auto voice = makeVoice (vowel (48000.0));
    const auto noise = makeWhiteNoise (48000, 10, 0.3f);
    vocoder.setDirectFormEnabled (true);
    run (vocoder, voice, noise);

    // The direct form is the prediction-error filter of the lattice: run as an FIR on the
    // lattice's output it gives back the carrier scaled by the gain.
    vocoder.setHoldFlags (true, false); // keep the envelope still while checking
    const int p = vocoder.getOrder();
    std::vector<float> y;
    std::vector<float> c = makeWhiteNoise (4000, 12, 0.3f);
    // Zero carrier during more than one hop lets an analysis pass under the freeze before the
    // check starts.
    for (int i = 0; i < Access::hop (vocoder) + 10; ++i)
        vocoder.processSample (0.0f, 0.0f);
    for (float x : c)
        y.push_back (vocoder.processSample (0.0f, x) / Access::gain (vocoder));
    // Starting at p gives every y[n − k] a value. Checking every 37th sample spreads the checks
    // over the run, with a tolerance that grows with the carrier sample.
    for (size_t n = static_cast<size_t> (p); n < y.size(); n += 37)
    {
        double e = y[n];
        for (int k = 1; k <= p; ++k)
            e += vocoder.getDirectForm()[k] * y[n - static_cast<size_t> (k)];
        EXPECT_NEAR (e, c[n], 2e-3 + 2e-3 * std::abs (c[n])) << n;
    }

    float kept[LpcVocoder::coefficientCount];
    std::copy_n (vocoder.getDirectForm(), LpcVocoder::coefficientCount, kept);
    // With the direct form disabled it must stop updating, so the coefficients stay bit-identical
    // even as the vowel changes.
    vocoder.setDirectFormEnabled (false);
    vocoder.setHoldFlags (false, false);
    run (vocoder, makeVoice (vowel (48000.0, { { 400.0, 80.0 }, { 2200.0, 100.0 } })), noise);
    for (int i = 0; i < LpcVocoder::coefficientCount; ++i)
        EXPECT_EQ (vocoder.getDirectForm()[i], kept[i]);
}

TEST_F (LpcVocoderTest, ProcessingDoesNotAllocate)
{
    settings.lpcOrder = 45;
    prepare (48000.0);
    vocoder.setDirectFormEnabled (true);
    const auto voice = makeVoice (vowel (48000.0));
    const auto noise = makeWhiteNoise (48000, 1);
    float sum = 0.0f;
    AllocationCounter counter;
    // configure runs inside the counted region, so changing settings must not allocate either. The
    // flags switch in overlapping patterns to exercise every hold branch.
    vocoder.configure (makeVoiceProfile (profileShine));
    for (size_t i = 0; i < voice.size(); ++i)
    {
        vocoder.setHoldFlags (i % 3000 > 2000, i % 1000 < 500);
        sum += vocoder.processSample (voice[i], noise[i]);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}

// The block path the engine runs gives what single-sample calls give: at the lowest, odd, middle
// and highest orders, with the hold and capture flags off, on in long stretches, and differing
// from sample to sample, in blocks of many sizes. The coefficients glide by the same additions
// and agree exactly; the lattice runs in another arrangement and the samples agree to rounding.
// With the direct form kept (for the consonant enhancer) the block goes sample by sample.
TEST_F (LpcVocoderTest, BlocksEqualSingleSamples)
{
    // stretches holds for samples 1801 to 2999 of every 3000. alternating and everyThird change
    // within adjacent samples, which block processing must honour sample by sample.
    const auto never = [] (size_t) { return false; };
    const auto stretches = [] (size_t i) { return i % 3000 > 1800; };
    const auto alternating = [] (size_t i) { return i % 2 == 1; };
    const auto everyThird = [] (size_t i) { return i % 3 == 0; };
    const struct
    {
        const char* what;
        double rate;
        int lpcOrder;
        int order; // the lattice's order these give
        bool (*freeze) (size_t);
        bool (*capture) (size_t);
        bool directForm;
    } cases[] = {
        { "lowest order", 8000.0, 1, 2, never, never, false },
        { "odd order", 48000.0, 2, 3, never, never, false },
        { "order 46, held in stretches", 48000.0, 30, 46, stretches, everyThird, false },
        { "highest order", 48000.0, 45, 64, never, never, true },
        { "highest order, flags differing within pairs", 48000.0, 45, 64, alternating, everyThird, true },
        { "lowest order, flags differing within pairs", 8000.0, 1, 2, everyThird, alternating, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.lpcOrder = c.lpcOrder;
        LpcVocoder blocks;
        // The fixture vocoder runs sample by sample and the second runs in blocks, both prepared
        // and configured alike.
        for (auto* v : { &vocoder, &blocks })
        {
            v->prepare (c.rate);
            v->configure (settings);
            v->setDirectFormEnabled (c.directForm);
        }
        ASSERT_EQ (blocks.getOrder(), c.order);

        const auto voice = makeVoice (vowel (c.rate));
        const auto noise = makeWhiteNoise (static_cast<int> (voice.size()), 3, 0.3f);
        std::vector<float> single (voice.size()), blocked (voice.size());
        for (size_t i = 0; i < voice.size(); ++i)
        {
            vocoder.setHoldFlags (c.freeze (i), c.capture (i));
            single[i] = vocoder.processSample (voice[i], noise[i]);
        }
        // The sizes cycle so block boundaries fall at varied places relative to the hop. 700, the
        // largest, matches the flag arrays' length.
        static constexpr int sizes[] { 37, 512, 1, 200, 700, 31, 64 };
        for (size_t i = 0, b = 0; i < voice.size(); ++b)
        {
            const int n = static_cast<int> (std::min (voice.size() - i, static_cast<size_t> (sizes[b % 7])));
            bool freezeFlags[700], captureFlags[700];
            for (int k = 0; k < n; ++k)
            {
                freezeFlags[k] = c.freeze (i + static_cast<size_t> (k));
                captureFlags[k] = c.capture (i + static_cast<size_t> (k));
            }
            blocks.processBlock (voice.data() + i, noise.data() + i, freezeFlags, captureFlags, blocked.data() + i, n);
            i += static_cast<size_t> (n);
        }

        const double level = rms (single.data(), static_cast<int> (single.size()));
        double worst = 0.0;
        for (size_t i = 0; i < voice.size(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (single[i]) - blocked[i]));
        // The output tolerance is relative to the single-sample run's overall RMS.
        EXPECT_LT (worst, 1e-4 * level);
        using Access = LpcVocoderTestAccess;
        const size_t bytes = sizeof (float) * LpcVocoder::coefficientCount;
        // Reflection coefficients must match byte for byte, while the lattice state only needs to
        // agree within 1e-4 of its largest magnitude.
        EXPECT_EQ (std::memcmp (Access::reflection (vocoder), Access::reflection (blocks), bytes), 0);
        double stateLevel = 0.0;
        for (int k = 0; k < c.order; ++k)
            stateLevel = std::max (stateLevel, std::abs (static_cast<double> (Access::latticeState (vocoder)[k])));
        for (int k = 0; k < c.order; ++k)
            EXPECT_NEAR (Access::latticeState (vocoder)[k], Access::latticeState (blocks)[k], 1e-4 * stateLevel) << k;
        // A non-zero lattice state keeps the state comparison from passing trivially.
        EXPECT_GT (rms (Access::latticeState (vocoder), c.order), 0.0) << "the lattice ran";
    }
}
