/*
 * Runs one scripted session against a plug-in factory and reports each answer through check and
 * skip. Session::run goes in a fixed order: describe the factory, create and connect the component
 * and controller, then check parameters, buses, processing, state and the editor, and tear down.
 * The first two steps end the run on failure because every later step needs their objects.
 * processBlocks is the shared engine that activates the component, feeds generated audio block by
 * block and gathers output statistics. pumpMessages runs between steps so that work the module
 * posts to the window message queue gets done.
 */
#include "Session.h"

#include "Checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Dispatches window messages for at least the given time, sleeping 5 ms between sweeps.
void pumpMessages (DWORD milliseconds)
{
    const auto until = GetTickCount() + milliseconds;
    do
    {
        MSG msg;
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
        Sleep (5);
    } while ((LONG) (until - GetTickCount()) > 0);
}

namespace
{
constexpr double twoPi = 6.283185307179586;

// Per-channel buffers sized to the largest block. Smaller blocks use only the front of each.
struct Block
{
    int numSamples = 0;
    std::vector<std::vector<float>> in, side, out;
};

// finite turns false on a refused block or on any sample that is non-finite or above 1000 in
// magnitude. peak covers only the samples that passed.
struct Stats
{
    bool finite = true;
    double peak = 0;
    int refused = 0, unwritten = 0, nonFinite = 0;

    std::string detail() const
    {
        return "(peak " + std::to_string (peak) + ", process refused " + std::to_string (refused) + ", samples unwritten "
             + std::to_string (unwritten) + ", non-finite " + std::to_string (nonFinite) + ")";
    }
};

// Titles expected for the first eleven parameters, in the controller's order.
const char* const expectedParameters[] = { "Program", "Mic", "Output", "Source", "Mix", "Clarity",
                                           "Sidechain", "Color", "Key", "Scale", "On" };

class Session
{
public:
    Session (IPluginFactory* f, bool expectSignalIn) : factory (f), expectSignal (expectSignalIn) {}

    void run()
    {
        if (! describeFactory())
            return;
        if (! createAndConnect())
            return;
        checkParameters();
        checkBuses();
        checkProcessing();
        checkState();
        checkEditor();
        tearDown();
    }

private:
    // Checks the factory's vendor and each audio-effect class's name, sub-categories, version and
    // vendor. Returns false, ending the run, when IPluginFactory2 is missing or no audio-effect
    // class is listed.
    bool describeFactory()
    {
        PFactoryInfo info {};
        check (factory->getFactoryInfo (&info) == kResultOk && std::string (info.vendor) == "Zembo",
               "factory vendor is \"Zembo\" (" + quoted (info.vendor) + ")");

        Ptr<IPluginFactory2> factory2;
        if (! check (queryFrom (factory, factory2), "factory speaks IPluginFactory2"))
            return false;

        bool found = false;
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo2 ci {};
            if (factory2->getClassInfo2 (i, &ci) != kResultOk || std::string (ci.category) != kVstAudioEffectClass)
                continue;
            found = true;
            // If several classes are audio effects, the CID of the last one is the one created
            // later.
            std::memcpy (componentCid, ci.cid, sizeof (TUID));
            check (std::string (ci.name) == "Murmelio Demo", "class name is \"Murmelio Demo\" (" + quoted (ci.name) + ")");
            check (std::string (ci.subCategories) == "Fx|Vocals", "sub-categories are \"Fx|Vocals\" (" + quoted (ci.subCategories) + ")");
            check (std::string (ci.version) == MURMELIO_VERSION, "class version is \"" MURMELIO_VERSION "\" (" + quoted (ci.version) + ")");
            check (std::string (ci.vendor) == "Zembo", "class vendor is \"Zembo\" (" + quoted (ci.vendor) + ")");
        }

        Ptr<IPluginFactory3> factory3;
        // IPluginFactory3 is optional, and the host context is handed over only when it is
        // present.
        if (queryFrom (factory, factory3))
            check (factory3->setHostContext (host) == kResultOk, "factory accepts the host context");

        return check (found, "factory lists an audio effect class");
    }

    bool createAndConnect()
    {
        // out() gives createInstance a slot, and the test on `component` also fails the check when
        // kResultOk comes with a null pointer.
        if (! check (factory->createInstance (componentCid, IComponent::iid, component.out()) == kResultOk && component,
                     "component created"))
            return false;
        if (! check (component->initialize (host) == kResultOk, "component initialised"))
            return false;
        // The audio processor is queried from the component object itself rather than created as a
        // class of its own.
        if (! check (queryFrom (component.p, processor), "component is an IAudioProcessor"))
            return false;

        TUID controllerCid {};
        if (! check (component->getControllerClassId (controllerCid) == kResultOk, "component names its controller class"))
            return false;
        if (! check (factory->createInstance (controllerCid, IEditController::iid, controller.out()) == kResultOk && controller,
                     "controller created"))
            return false;
        if (! check (controller->initialize (host) == kResultOk, "controller initialised"))
            return false;
        check (controller->setComponentHandler (handler) == kResultOk, "controller takes the component handler");

        // Each side is connected to the other so messages can flow both ways. tearDown disconnects
        // both before release.
        if (queryFrom (component.p, componentPoint) && queryFrom (controller.p, controllerPoint))
        {
            check (componentPoint->connect (controllerPoint.p) == kResultOk, "component connected to controller");
            check (controllerPoint->connect (componentPoint.p) == kResultOk, "controller connected to component");
        }
        else
        {
            check (false, "component and controller are connection points");
        }

        // Hands the component's state to the controller, as a host does after loading, so both
        // start from the same values. pos is rewound because getState left it at the end.
        MemoryStream* state = new MemoryStream();
        if (component->getState (state) == kResultOk)
        {
            state->pos = 0;
            check (acceptedOrNone (controller->setComponentState (state)), "controller takes the component state");
        }
        // Drops the session's reference; the stream is deleted unless the module kept one of its
        // own.
        state->release();
        pumpMessages (100);
        return true;
    }

    void checkParameters()
    {
        const auto count = controller->getParameterCount();
        check (count >= 11, "controller has at least eleven parameters (" + std::to_string (count) + ")");

        // `i < count` guards against a controller with fewer than eleven parameters, whose
        // shortfall the check above already reported.
        for (int32 i = 0; i < 11 && i < count; ++i)
        {
            ParameterInfo info {};
            controller->getParameterInfo (i, info);
            const auto title = narrow (info.title);
            check (title == expectedParameters[i],
                   "parameter " + std::to_string (i) + " is " + quoted (expectedParameters[i]) + " (" + quoted (title) + ")");
            check ((info.flags & ParameterInfo::kCanAutomate) != 0, "parameter " + quoted (title) + " is automatable");
            const auto value = controller->getParamNormalized (info.id);
            check (std::isfinite (value) && value >= 0.0 && value <= 1.0, "parameter " + quoted (title) + " has a normalised value");
            // IDs are kept in order so later steps can reach a parameter by its index, as
            // checkState does with index 4.
            paramIds.push_back (info.id);
        }

        int bypasses = 0;
        // All parameters are searched for the bypass flag. If several carry it, the last one's ID
        // is kept.
        for (int32 i = 0; i < count; ++i)
        {
            ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & ParameterInfo::kIsBypass) != 0)
            {
                ++bypasses;
                bypassId = info.id;
            }
        }
        check (bypasses == 1, "the format client adds one bypass parameter");
    }

    // Sets main input, sidechain and output in one call. Only kResultTrue counts as accepted.
    bool arrange (SpeakerArrangement main, SpeakerArrangement side, SpeakerArrangement out)
    {
        SpeakerArrangement ins[] = { main, side };
        SpeakerArrangement outs[] = { out };
        return processor->setBusArrangements (ins, 2, outs, 1) == kResultTrue;
    }

    void checkBuses()
    {
        check (component->getBusCount (kAudio, kInput) == 2, "two audio input buses");
        check (component->getBusCount (kAudio, kOutput) == 1, "one audio output bus");
        check (component->getBusCount (kEvent, kInput) == 1, "one event (MIDI) input bus");
        check (component->getBusCount (kEvent, kOutput) == 0, "no event output bus");

        BusInfo info {};
        if (component->getBusInfo (kAudio, kInput, 0, info) == kResultOk)
        {
            check (narrow (info.name) == "Input" && info.busType == kMain && info.channelCount == 2
                       && (info.flags & BusInfo::kDefaultActive) != 0,
                   "main input \"Input\", stereo, active (" + quoted (narrow (info.name)) + ")");
        }
        if (component->getBusInfo (kAudio, kInput, 1, info) == kResultOk)
        {
            check (narrow (info.name) == "Sidechain" && info.busType == kAux && (info.flags & BusInfo::kDefaultActive) == 0,
                   "sidechain input \"Sidechain\", aux, inactive by default (" + quoted (narrow (info.name)) + ")");
        }
        if (component->getBusInfo (kAudio, kOutput, 0, info) == kResultOk)
        {
            check (narrow (info.name) == "Output" && info.busType == kMain && info.channelCount == 2,
                   "main output \"Output\", stereo (" + quoted (narrow (info.name)) + ")");
        }

        using namespace SpeakerArr;
        check (arrange (kMono, kMono, kMono), "accepts mono in, mono sidechain, mono out");
        check (arrange (kStereo, kStereo, kStereo), "accepts stereo in, stereo sidechain, stereo out");
        check (arrange (kMono, kStereo, kStereo), "accepts mono in, stereo out");
        check (arrange (kStereo, kMono, kMono), "accepts stereo in, mono out");
        check (! arrange (k51, kStereo, kStereo), "rejects a 5.1 main input");
        check (! arrange (kStereo, kStereo, k51), "rejects a 5.1 main output");
        check (! arrange (kStereo, k40Music, kStereo), "rejects a quadraphonic sidechain");

        // The stereo layout is set again right before reading it back, so the reading reflects an
        // accepted request rather than the rejected ones just above.
        SpeakerArrangement arr = 0;
        check (arrange (kStereo, kStereo, kStereo) && processor->getBusArrangement (kOutput, 0, arr) == kResultTrue
                   && arr == kStereo,
               "reports the stereo output arrangement it accepted");

        check (processor->canProcessSampleSize (kSample32) == kResultTrue, "processes 32-bit float");
        check (processor->getTailSamples() == 0, "reports no tail");
    }

    Stats processBlocks (double rate, int channels, bool sidechain, const std::vector<int>& sizes, int repeats,
                         ParameterChanges* firstChanges = nullptr, bool compareBypass = false)
    {
        // The largest size fixes maxSamplesPerBlock and the buffer length, so `sizes` must not be
        // empty.
        const auto maxBlock = *std::max_element (sizes.begin(), sizes.end());
        ProcessSetup setup { kRealtime, kSample32, maxBlock, rate };
        check (processor->setupProcessing (setup) == kResultOk, "setupProcessing at " + std::to_string ((int) rate) + " Hz");
        // As a DAW does: the buses it feeds and reads are switched on explicitly.
        component->activateBus (kAudio, kInput, 0, true);
        component->activateBus (kAudio, kOutput, 0, true);
        component->activateBus (kEvent, kInput, 0, true);
        // The sidechain bus is on only when asked for, so some runs process without it.
        component->activateBus (kAudio, kInput, 1, sidechain);
        check (component->setActive (true) == kResultOk, "activates");
        processor->setProcessing (true);
        pumpMessages (50);

        Stats stats;
        Block block;
        // All three buses get `channels` channels, matching the layout arranged before the call.
        block.in.assign ((size_t) channels, std::vector<float> ((size_t) maxBlock));
        block.side.assign ((size_t) channels, std::vector<float> ((size_t) maxBlock));
        block.out.assign ((size_t) channels, std::vector<float> ((size_t) maxBlock));
        std::vector<float*> inPtrs, sidePtrs, outPtrs;
        for (int c = 0; c < channels; ++c)
        {
            inPtrs.push_back (block.in[(size_t) c].data());
            sidePtrs.push_back (block.side[(size_t) c].data());
            outPtrs.push_back (block.out[(size_t) c].data());
        }

        // Two input buses are always passed, matching the bus count checked in checkBuses.
        AudioBusBuffers inputs[2] {};
        inputs[0].numChannels = channels;
        inputs[0].channelBuffers32 = inPtrs.data();
        inputs[1].numChannels = channels;
        inputs[1].channelBuffers32 = sidePtrs.data();
        AudioBusBuffers outputs[1] {};
        outputs[0].numChannels = channels;
        outputs[0].channelBuffers32 = outPtrs.data();

        ProcessContext context {};
        // A playing transport at 120 BPM, with projectTimeSamples advanced before each block.
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        context.sampleRate = rate;
        context.tempo = 120.0;

        auto* events = new EventList();
        auto* changes = new ParameterChanges();
        int64 sampleCounter = 0;
        bool bypassExact = true;
        bool first = true;
        // A bypassed plug-in delays its input by the latency it reports, as hosts compensate it.
        const auto latency = (int64) processor->getLatencySamples();

        // A vowel-like voice on the main input (150 Hz with harmonics, slow swell) and a
        // bright saw on the sidechain.
        const auto voiceAt = [rate] (int64 sample)
        {
            // The input is computed from the absolute sample index, so the bypass check can
            // regenerate any earlier input sample exactly as it was fed.
            const auto t = (double) sample / rate;
            // The swell moves between 0 and 1 at 0.7 Hz, so the voice's magnitude stays below 0.30
            // + 0.15 + 0.10 = 0.55.
            const auto swell = 0.5 + 0.5 * std::sin (twoPi * 0.7 * t);
            return (float) (swell * (0.30 * std::sin (twoPi * 150.0 * t) + 0.15 * std::sin (twoPi * 300.0 * t)
                                     + 0.10 * std::sin (twoPi * 450.0 * t)));
        };

        for (int r = 0; r < repeats; ++r)
        {
            for (auto n : sizes)
            {
                for (int i = 0; i < n; ++i)
                {
                    const auto t = (double) (sampleCounter + i) / rate;
                    const auto voice = voiceAt (sampleCounter + i);
                    // fmod(110 t, 1) ramps from 0 to 1 at 110 Hz, so the saw spans -0.4 to 0.4.
                    const auto saw = 0.4 * (2.0 * std::fmod (110.0 * t, 1.0) - 1.0);
                    for (int c = 0; c < channels; ++c)
                    {
                        block.in[(size_t) c][(size_t) i] = voice;
                        block.side[(size_t) c][(size_t) i] = (float) saw;
                        block.out[(size_t) c][(size_t) i] = 12345.0f; // must be overwritten
                    }
                }

                events->events.clear();
                // A single note-on goes with the very first block of the call; every later block
                // gets an empty event list.
                if (r == 0 && first)
                {
                    Event e {};
                    e.type = Event::kNoteOnEvent;
                    e.noteOn.channel = 0;
                    e.noteOn.pitch = 57;
                    e.noteOn.velocity = 0.8f;
                    e.noteOn.noteId = -1;
                    events->events.push_back (e);
                }

                ProcessData data;
                data.processMode = kRealtime;
                data.symbolicSampleSize = kSample32;
                data.numSamples = n;
                data.numInputs = 2;
                data.numOutputs = 1;
                data.inputs = inputs;
                data.outputs = outputs;
                data.inputEvents = events;
                // firstChanges, when given, go only with the first block of the call. Every other
                // block gets the empty list.
                data.inputParameterChanges = first && firstChanges != nullptr ? firstChanges : changes;
                data.processContext = &context;
                context.projectTimeSamples = sampleCounter;

                // A refused block marks the run as not finite and is counted, and its output is
                // still inspected below.
                if (processor->process (data) != kResultOk)
                {
                    stats.finite = false;
                    ++stats.refused;
                }

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                    {
                        const auto v = block.out[(size_t) c][(size_t) i];
                        if (v == 12345.0f)
                            ++stats.unwritten;
                        if (! std::isfinite (v))
                            ++stats.nonFinite;
                        // A magnitude above 1000 counts as unbounded, and that also catches the
                        // sentinel, so any unwritten sample makes finite false.
                        if (! std::isfinite (v) || std::abs (v) > 1000.0f)
                            stats.finite = false;
                        else
                            stats.peak = std::max (stats.peak, (double) std::abs (v));
                        // With latency L, output sample k must equal the input at k - L, or 0 for
                        // the first L samples: at L = 64, sample 10 must be 0 and sample 100 must
                        // be the voice at 90. The comparison is exact.
                        const auto source = sampleCounter + i - latency;
                        if (compareBypass && v != (source >= 0 ? voiceAt (source) : 0.0f))
                            bypassExact = false;
                    }

                // The counter runs across repeats, so the signal and project time stay continuous
                // over every block of the call.
                sampleCounter += n;
                first = false;
            }
        }

        if (compareBypass)
            check (bypassExact && latency > 0, "bypassed at " + std::to_string ((int) rate) + " Hz: output is the input delayed by the "
                                                   "reported latency (" + std::to_string (latency) + " samples), sample for sample");

        // Each call ends by stopping processing and deactivating, so the next call can set up a
        // new rate.
        processor->setProcessing (false);
        check (component->setActive (false) == kResultOk, "deactivates");
        events->release();
        changes->release();
        return stats;
    }

    void checkProcessing()
    {
        using namespace SpeakerArr;
        // Irregular block sizes, including a single sample and one short of the largest, all in
        // one run.
        const std::vector<int> sizes { 512, 100, 1, 511, 64 };

        check (arrange (kStereo, kStereo, kStereo), "stereo layout for processing");
        auto stereo = processBlocks (48000.0, 2, true, sizes, 20);
        check (stereo.finite, "stereo, 48 kHz, sidechain on: output finite and bounded " + stereo.detail());
        std::printf ("info output peak (stereo, 48 kHz): %.6f\n", stereo.peak);

        check (arrange (kMono, kMono, kMono), "mono layout for processing");
        auto mono = processBlocks (44100.0, 1, false, { 256, 37, 256, 3 }, 30);
        check (mono.finite, "mono, 44.1 kHz: output finite and bounded " + mono.detail());
        std::printf ("info output peak (mono, 44.1 kHz): %.6f\n", mono.peak);

        // No arrange call comes before this run, so it keeps the mono layout set for the 44.1 kHz
        // run.
        auto high = processBlocks (192000.0, 1, false, { 1024, 333 }, 20);
        check (high.finite, "mono, 192 kHz: output finite and bounded " + high.detail());

        if (expectSignal)
            // The sidechain signal of the first run makes SIDECHAIN the source for good, so only
            // that run, with the sidechain bus on, is expected to carry the shaped carrier.
            check (stereo.peak > 1.0e-4, "output is not silent");
        else
            skip ("output is not silent (not expected yet)");

        if (bypassId != kNoParamId)
        {
            // The bypass reaches the processor as a change in the first block and the controller
            // through setParamNormalized, so both sides agree.
            auto* engage = new ParameterChanges();
            engage->set (bypassId, 1.0);
            controller->setParamNormalized (bypassId, 1.0);
            // The result of this short run is ignored: it only lets the bypass take hold before
            // the exact comparison.
            processBlocks (48000.0, 1, false, { 256, 256 }, 4, engage, false); // settle into bypass
            // At 96 kHz every source has a latency (the rate adapter's at least).
            processBlocks (96000.0, 1, false, { 256, 100 }, 40, engage, true);
            engage->release();

            auto* release = new ParameterChanges();
            release->set (bypassId, 0.0);
            controller->setParamNormalized (bypassId, 0.0);
            // Bypass is released the same two ways, and the following run must stay finite.
            check (processBlocks (48000.0, 1, false, { 256 }, 4, release).finite, "after bypass: output finite");
            release->release();
        }
        pumpMessages (150);
        std::printf ("info latency: %u samples\n", (unsigned) processor->getLatencySamples());
        // Fails if the module sent any edit during the session with a value outside 0 to 1.
        check (handler->badValues == 0, "parameter edits sent to the host are normalised");
    }

    void checkState()
    {
        auto* componentState = new MemoryStream();
        auto* controllerState = new MemoryStream();
        check (component->getState (componentState) == kResultOk, "component getState");
        check (acceptedOrNone (controller->getState (controllerState)), "controller getState");
        std::printf ("info state sizes: component %u, controller %u bytes\n",
                     (unsigned) componentState->data.size(), (unsigned) controllerState->data.size());

        // A parameter moved, then the saved state restored over it: the saved value returns.
        const ParamValue savedMix = paramIds.size() > 4 ? controller->getParamNormalized (paramIds[4]) : 0.0;
        // The parameter at index 4 is moved to 0.25, so that restoring the saved state has a
        // visible effect to check.
        if (paramIds.size() > 4)
            controller->setParamNormalized (paramIds[4], 0.25);

        // Both streams are rewound because getState left them at their ends.
        componentState->pos = 0;
        controllerState->pos = 0;
        check (component->setState (componentState) == kResultOk, "component setState");
        // Rewound again because setState read componentState to its end before the controller
        // reads it.
        componentState->pos = 0;
        check (acceptedOrNone (controller->setComponentState (componentState)), "controller setComponentState");
        check (acceptedOrNone (controller->setState (controllerState)), "controller setState");
        if (paramIds.size() > 4)
        {
            // Lets messages exchanged between component and controller during the restore arrive
            // before the value is read.
            pumpMessages (50);
            check (std::abs (controller->getParamNormalized (paramIds[4]) - savedMix) < 1e-6,
                   "restored state brings the saved parameter value back");
        }

        // A host may hand over a foreign or damaged block: it must not bring the module down.
        auto* junk = new MemoryStream();
        // Fills the stream with 200 bytes from a fixed formula, a block getState did not produce.
        // The results of the setState calls that follow are not checked: only the later processing
        // run is.
        for (int i = 0; i < 200; ++i)
            junk->data.push_back ((char) (i * 37 + 11));
        component->setState (junk);
        junk->pos = 0;
        controller->setState (junk);
        auto* empty = new MemoryStream();
        // A zero-length stream is offered to the component too.
        component->setState (empty);
        
        using namespace SpeakerArr;
        // The layout is set again so the run below has stereo buses after the restore attempts.
        arrange (kStereo, kStereo, kStereo);
        check (processBlocks (48000.0, 2, true, { 512 }, 4).finite, "after state restore: output finite");

        junk->release();
        empty->release();
        componentState->release();
        controllerState->release();
    }

    void checkEditor()
    {
        Ptr<IPlugView> view;
        // createView's result already carries the caller's reference, so it goes straight into the
        // Ptr's slot rather than through out().
        view.p = controller->createView (ViewType::kEditor);
        if (! check (view.p != nullptr, "the controller makes an editor view"))
            return;

        check (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "editor supports HWND");
        ViewRect size {};
        const bool sized = view->getSize (&size) == kResultOk;
        check (sized && size.getWidth() == 900 && size.getHeight() == 350,
               "editor opens at 900x350 (" + std::to_string (size.getWidth()) + "x" + std::to_string (size.getHeight()) + ")");

        // Gives the view a frame whose resizeView forwards resize requests to onSize. The frame is
        // detached before it is released.
        auto* frame = new PlugFrame();
        view->setFrame (frame);

        // A visible 1900×800 window, larger than the editor's 1800×700 limit.
        const auto window = CreateWindowExW (0, L"STATIC", L"Murmelio test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                             CW_USEDEFAULT, CW_USEDEFAULT, 1900, 800,
                                             nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
        if (check (window != nullptr, "host window created"))
        {
            check (view->attached ((void*) window, kPlatformTypeHWND) == kResultOk, "editor attached");
            // A full second of message pumping lets the editor open and paint before the size
            // checks.
            pumpMessages (1000);

            // A host asks for sizes; the editor holds them to 900 : 350 between 450 x 175 and 1800 x 700.
            check (view->canResize() == kResultTrue, "editor can be resized");
            const ViewRect requests[] = { { 0, 0, 450, 175 }, { 0, 0, 2400, 900 }, { 0, 0, 1000, 400 }, { 0, 0, 300, 300 } };
            for (auto rect : requests)
            {
                const auto asked = std::to_string (rect.getWidth()) + "x" + std::to_string (rect.getHeight());
                // checkSizeConstraint adjusts rect in place to the size the editor will take.
                view->checkSizeConstraint (&rect);
                const int w = rect.getWidth(), h = rect.getHeight();
                const auto given = std::to_string (w) + "x" + std::to_string (h);
                // The height must be 350/900 of the width, rounded: for w = 1000, (350000 + 450) /
                // 900 = 389, so h may be 388 to 390.
                check (w >= 450 && w <= 1800 && h >= 175 && h <= 700 && std::abs (h - (w * 350 + 450) / 900) <= 1,
                       "asked " + asked + ", the editor takes " + given + " (within the limits, at the ratio)");
                check (view->onSize (&rect) == kResultOk, "editor resized to " + given);
                pumpMessages (200);
            }
            check (view->removed() == kResultOk, "editor removed");
            DestroyWindow (window);
        }
        // The view is detached from the frame and released before the frame is released, so it
        // holds no pointer to the frame after that.
        view->setFrame (nullptr);
        view.reset();
        frame->release();
        pumpMessages (200);
    }

    void tearDown()
    {
        // Disconnects both ways before terminate, mirroring the two connect calls in
        // createAndConnect.
        if (componentPoint && controllerPoint)
        {
            componentPoint->disconnect (controllerPoint.p);
            controllerPoint->disconnect (componentPoint.p);
        }
        componentPoint.reset();
        controllerPoint.reset();
        // The controller terminates before the component, and the resets after that drop the
        // host-held references.
        check (controller->terminate() == kResultOk, "controller terminated");
        check (component->terminate() == kResultOk, "component terminated");
        processor.reset();
        controller.reset();
        component.reset();
        pumpMessages (100);
    }

public:
    ~Session()
    {
        // Drops the first references taken when the members were created. The module may still
        // hold its own references to either object.
        handler->release();
        host->release();
    }

private:
    IPluginFactory* factory;
    bool expectSignal;
    // Created with the session and given to the module as host context and component handler.
    HostApplication* host = new HostApplication();
    ComponentHandler* handler = new ComponentHandler();
    // Filled by describeFactory and used by createAndConnect.
    TUID componentCid {};
    Ptr<IComponent> component;
    Ptr<IAudioProcessor> processor;
    Ptr<IEditController> controller;
    Ptr<IConnectionPoint> componentPoint, controllerPoint;
    std::vector<ParamID> paramIds;
    // Stays kNoParamId when no bypass parameter is found, which skips the bypass runs in
    // checkProcessing.
    ParamID bypassId = kNoParamId;
};


} // namespace

// The session lives only for this call, so its host objects are released before the caller
// releases the factory.
void runSession (IPluginFactory* factory, bool expectSignal)
{
    Session session (factory, expectSignal);
    session.run();
}
