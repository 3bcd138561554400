#include "engine/voice/DecimatedVoiceEngine.h"
#include "engine/voice/VoiceSettings.h"
#include "tests/support/Analysis.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace murmelio;

// Renders fixed inputs for every program at 44.1, 48, 96 and 192 kHz and writes the outputs or
// compares them with written ones:
//   murmelio_engine_check write DIR
//   murmelio_engine_check compare DIR
// Two families of cases. The engine alone (the rate adapter with the voice engine): the internal
// oscillator with the lookahead, an external sawtooth carrier, and the oscillator with clarity
// and colour at work. The whole block road (MurmelioProcessor::processBlock): the VOICE source,
// the SIDECHAIN source with a sawtooth, and the MIDI source playing chords, each with clarity
// and colour at work, so the de-esser, the low-cut, the compressors, the colour paths and the
// synthesizer are in it too.
// The comparison prints, per case, the difference as dB below the reference's RMS (and the
// largest difference relative to its peak). Where a case differs by more than −80 dB it also
// shows whether the output is still right: the envelope correlation with the input voice of the
// output and of the reference, and how many pitch frames of the two differ by more than half a
// semitone.
namespace
{
constexpr double seconds = 2.0;
constexpr int blockSize = 512;
constexpr double goodEnoughDb = -80.0;

enum class Family { engine, road };

struct Case
{
    Family family;
    int variant; // engine: 0 voice, 1 external carrier, 2 clarity; road: the source, 0 VOICE, 1 MIDI, 2 SIDECHAIN
    int program;
    int rate;
};

const char* const engineVariants[] { "voice", "carrier", "clarity" };
const char* const roadSources[] { "road-voice", "road-midi", "road-sidechain" };

const char* caseName (const Case& c)
{
    return c.family == Family::engine ? engineVariants[c.variant] : roadSources[c.variant];
}

struct Inputs
{
    std::vector<float> voice;
    std::vector<float> carrier;
};

Inputs makeInputs (double rate)
{
    const int length = static_cast<int> (seconds * rate);
    SyntheticVoice v;
    v.f0 = 160.0;
    v.sampleRate = rate;
    v.numSamples = length;
    v.vibratoRateHz = 5.0;
    v.vibratoDepthCents = 40.0;
    v.jitter = 0.003;
    v.noiseLevel = 0.05;
    Inputs in;
    in.voice = makeVoice (v);
    // A gap of silence and a breathy stretch, so the gate, holds and consonant paths move.
    std::fill (in.voice.begin() + length / 2, in.voice.begin() + length / 2 + length / 10, 0.0f);
    const auto noise = makeWhiteNoise (length / 10, 7, 0.05f);
    std::copy (noise.begin(), noise.end(), in.voice.begin() + (length * 3) / 4);
    in.carrier = makeSawtooth (110.0, rate, length, 0.3f);
    return in;
}

// The output and the latency by which it follows the voice.
struct Render
{
    std::vector<float> out;
    int latency = 0;
};

Render renderEngine (const Case& c, const Inputs& in)
{
    const double rate = c.rate;
    const int length = static_cast<int> (in.voice.size());
    auto engine = std::make_unique<DecimatedVoiceEngine>();
    engine->prepare (rate, blockSize);
    VoiceSettings settings = makeVoiceProfile (voiceProfileOfProgram[c.program]);
    settings.scaleMask = 0x0FFF;
    settings.autoScale = 1;
    const int lookahead = static_cast<int> (std::lround (0.08 * rate / engine->getFactor()));
    settings.lookaheadSamples = c.variant == 1 ? 0 : lookahead;
    if (c.variant == 2)
    {
        settings.clarityEnhance = 0.5f;
        settings.claritySibilance = 0.5f;
        settings.clarityFricative = 0.3f;
        settings.clarityConsonant = 1.5f;
        settings.color = 0.8f;
    }

    Render r;
    r.out = in.voice;
    r.latency = settings.lookaheadSamples * engine->getFactor() + engine->getAddedLatency();
    for (int pos = 0; pos < length; pos += blockSize)
    {
        const int n = std::min (blockSize, length - pos);
        VoiceSettings call = settings;
        engine->process (r.out.data() + pos, c.variant == 1 ? in.carrier.data() + pos : nullptr, n, call);
    }
    return r;
}

// Chords of three notes that change every 400 ms, each held 350 ms.
void addChords (juce::MidiBuffer& midi, int blockStart, int blockLength, double rate)
{
    const int chordLength = static_cast<int> (0.4 * rate);
    const int held = static_cast<int> (0.35 * rate);
    static constexpr int roots[] { 48, 53, 55, 50, 57 };
    for (int i = 0; i < blockLength; ++i)
    {
        const int t = blockStart + i;
        const int chord = t / chordLength;
        const int root = roots[chord % 5];
        if (t % chordLength == 0)
            for (int offset : { 0, 4, 7 })
                midi.addEvent (juce::MidiMessage::noteOn (1, root + offset, (juce::uint8) 100), i);
        if (t % chordLength == held)
            for (int offset : { 0, 4, 7 })
                midi.addEvent (juce::MidiMessage::noteOff (1, root + offset), i);
    }
}

Render renderRoad (const Case& c, const Inputs& in)
{
    const int source = c.variant;
    const double rate = c.rate;
    const int length = static_cast<int> (in.voice.size());
    ProcessorHarness harness (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(),
                              source == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled());
    harness.playHead.playing = true;
    harness.set ("mode", static_cast<float> (source));
    harness.set ("program", static_cast<float> (c.program));
    harness.set ("clarity", 60.0f);
    harness.set ("color", 80.0f);
    harness.prepare (rate, blockSize);

    Render r;
    r.out.resize (in.voice.size());
    r.latency = harness.processor.getLatencySamples();
    const int mainChannels = harness.processor.getMainBusNumInputChannels();
    const int sidechainOffset = harness.processor.getChannelIndexInProcessBlockBuffer (true, 1, 0);
    const int sidechainChannels = harness.processor.getChannelCountOfBus (true, 1);
    auto buffer = harness.makeBuffer (blockSize);
    for (int pos = 0; pos < length; pos += blockSize)
    {
        const int n = std::min (blockSize, length - pos);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < mainChannels; ++ch)
            buffer.copyFrom (ch, 0, in.voice.data() + pos, n);
        if (source == 2)
            for (int ch = 0; ch < sidechainChannels; ++ch)
                buffer.copyFrom (sidechainOffset + ch, 0, in.carrier.data() + pos, n);
        juce::MidiBuffer midi;
        if (source == 1)
            addChords (midi, pos, n, rate);
        harness.process (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, r.out.begin() + pos);
    }
    return r;
}

Render render (const Case& c, const Inputs& in)
{
    return c.family == Family::engine ? renderEngine (c, in) : renderRoad (c, in);
}

std::string fileName (const std::string& dir, const Case& c)
{
    return dir + "/" + caseName (c) + "-p" + std::to_string (c.program) + "-" + std::to_string (c.rate) + ".f32";
}

double rmsOf (const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / static_cast<double> (x.size()));
}

// How the output follows the voice's formants, the voice moved by the latency of the output.
double envelopeCorrelation (const std::vector<float>& voice, const std::vector<float>& out, int latency,
                            double rate, int program)
{
    static constexpr double formantShifts[] { 0.0, -1.85, 2.1, 0.0, 0.0 };
    const int n = static_cast<int> (out.size()) - latency;
    if (n <= 0)
        return 0.0;
    EnvelopeOptions options;
    options.formantShiftSemitones = formantShifts[program];
    return meanEnvelopeCorrelation (voice.data(), out.data() + latency, n, rate, options);
}

// Pitch frames where both signals are clearly pitched and loud enough, and those of them that
// differ by more than half a semitone.
struct PitchAgreement
{
    int frames = 0;
    int apart = 0;
};

PitchAgreement comparePitch (const std::vector<float>& a, const std::vector<float>& b, double rate)
{
    const int frame = static_cast<int> (0.04 * rate);
    const auto pa = trackPitch (a.data(), static_cast<int> (a.size()), rate, frame, frame / 2);
    const auto pb = trackPitch (b.data(), static_cast<int> (b.size()), rate, frame, frame / 2);
    PitchAgreement result;
    for (size_t i = 0; i < std::min (pa.size(), pb.size()); ++i)
    {
        if (pa[i].clarity < 0.8 || pb[i].clarity < 0.8 || pa[i].rms < 1e-3 || pb[i].rms < 1e-3)
            continue;
        ++result.frames;
        if (std::abs (frequencyNote (pa[i].frequency) - frequencyNote (pb[i].frequency)) > 0.5)
            ++result.apart;
    }
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "write") != 0 && std::strcmp (argv[1], "compare") != 0))
    {
        std::fprintf (stderr, "usage: %s write|compare DIR\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp (argv[1], "write") == 0;
    const std::string dir = argv[2];

    std::vector<Case> cases;
    for (Family family : { Family::engine, Family::road })
        for (int variant = 0; variant < 3; ++variant)
            for (int rate : { 44100, 48000, 96000, 192000 })
                for (int program = 0; program < 5; ++program)
                    cases.push_back ({ family, variant, program, rate });

    double worstDb = -1000.0;
    bool allIdentical = true;
    int rateOfInputs = 0;
    Inputs in;
    for (const auto& c : cases)
    {
        if (c.rate != rateOfInputs)
        {
            in = makeInputs (c.rate);
            rateOfInputs = c.rate;
        }
        const auto r = render (c, in);
        const auto name = fileName (dir, c);
        if (write)
        {
            std::ofstream file (name, std::ios::binary);
            file.write (reinterpret_cast<const char*> (r.out.data()), static_cast<std::streamsize> (r.out.size() * sizeof (float)));
            if (! file)
            {
                std::fprintf (stderr, "cannot write %s\n", name.c_str());
                return 2;
            }
            continue;
        }

        std::vector<float> reference (r.out.size());
        std::ifstream file (name, std::ios::binary);
        file.read (reinterpret_cast<char*> (reference.data()), static_cast<std::streamsize> (reference.size() * sizeof (float)));
        if (! file)
        {
            std::fprintf (stderr, "cannot read %s\n", name.c_str());
            return 2;
        }

        std::vector<double> ref (reference.begin(), reference.end());
        std::vector<double> difference (r.out.size());
        double peak = 0.0, largest = 0.0;
        size_t differing = 0;
        for (size_t i = 0; i < r.out.size(); ++i)
        {
            difference[i] = static_cast<double> (r.out[i]) - reference[i];
            peak = std::max (peak, std::abs (ref[i]));
            largest = std::max (largest, std::abs (difference[i]));
            differing += (r.out[i] != reference[i] || std::isnan (r.out[i]) != std::isnan (reference[i])) ? 1 : 0;
        }
        const double signal = rmsOf (ref);
        const double error = rmsOf (difference);
        const double db = error > 0.0 ? 20.0 * std::log10 (error / std::max (signal, 1e-30)) : -1000.0;
        worstDb = std::max (worstDb, db);
        allIdentical = allIdentical && differing == 0;
        std::printf ("%-15s program %d %6d Hz  rms %.4f  difference %7.1f dB  max |diff|/peak %.2g  differing %zu",
                     caseName (c), c.program, c.rate, signal, std::max (db, -999.0), peak > 0.0 ? largest / peak : largest,
                     differing);
        if (db > goodEnoughDb)
        {
            const double now = envelopeCorrelation (in.voice, r.out, r.latency, c.rate, c.program);
            const double before = envelopeCorrelation (in.voice, reference, r.latency, c.rate, c.program);
            const auto pitch = comparePitch (r.out, reference, c.rate);
            std::printf ("  envelope correlation %.3f (reference %.3f)  pitch frames apart %d of %d", now, before,
                         pitch.apart, pitch.frames);
        }
        std::printf ("\n");
    }
    if (! write)
        std::printf ("worst difference %.1f dB (relative to the reference's RMS)%s\n", std::max (worstDb, -999.0),
                     allIdentical ? " (bit-identical)" : "");
    return 0;
}
