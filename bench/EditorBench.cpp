#include "editor/MurmelioProcessorEditor.h"
#include "engine/processor/MurmelioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace murmelio;

namespace murmelio
{
/** The light bounds the refresh repaints (the window keeps them private). */
struct EditorProbe
{
    static juce::Rectangle<int> inputLight (const MurmelioProcessorEditor& e) { return e.inputLedBounds; }
    static juce::Rectangle<int> sourceLight (const MurmelioProcessorEditor& e) { return e.sourceLedBounds; }
};
} // namespace murmelio

// The window's cost on the message thread, in JUCE's software renderer: a full paint and
// one 33 ms refresh tick with the repaints it asks for.
namespace
{
/** A processor with its window open, as a host opens it. */
class OpenWindow
{
public:
    explicit OpenWindow (int width)
    {
        static juce::ScopedJuceInitialiser_GUI gui;
        processor.editorSize.width = width;
        editor = dynamic_cast<MurmelioProcessorEditor*> (processor.createEditorIfNeeded());
        canvas = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    }

    ~OpenWindow()
    {
        processor.editorBeingDeleted (editor);
        delete editor;
    }

    /** What the framework draws for a repaint of an area: the window and every child over it. */
    void repaint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, true);
    }

    MurmelioProcessor processor;
    MurmelioProcessorEditor* editor = nullptr;
    juce::Image canvas;
};

/** The light and its glow, as the refresh asks for them. */
juce::Rectangle<int> glowArea (juce::Rectangle<int> light)
{
    return light.expanded (light.getWidth());
}

void EditorPaint (benchmark::State& state)
{
    OpenWindow window (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        juce::Graphics g (window.canvas);
        window.editor->paint (g);
        benchmark::DoNotOptimize (window.canvas.getPixelData());
    }
    state.SetLabel ("the window's own painting");
}
BENCHMARK (EditorPaint)->Arg (900)->Arg (1800)->Unit (benchmark::kMillisecond);

// After a resize the layers under the lights are drawn afresh: the gradients, the texture and the bezel.
void EditorPaintAfterResize (benchmark::State& state)
{
    OpenWindow window (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        window.editor->resized();
        juce::Graphics g (window.canvas);
        window.editor->paint (g);
        benchmark::DoNotOptimize (window.canvas.getPixelData());
    }
    state.SetLabel ("layout and painting from scratch");
}
BENCHMARK (EditorPaintAfterResize)->Arg (900)->Arg (1800)->Unit (benchmark::kMillisecond);

void EditorFullRepaint (benchmark::State& state)
{
    OpenWindow window (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        window.repaint (window.editor->getLocalBounds());
        benchmark::DoNotOptimize (window.canvas.getPixelData());
    }
    state.SetLabel ("painting and every child");
}
BENCHMARK (EditorFullRepaint)->Arg (900)->Arg (1800)->Unit (benchmark::kMillisecond);

void EditorRefreshTick (benchmark::State& state)
{
    OpenWindow window (static_cast<int> (state.range (0)));
    auto& p = window.processor;
    float peak = 0.0f;
    for (auto _ : state)
    {
        // Peaks and MIDI published since the last tick, so both lights move.
        peak = peak > 0.9f ? 0.05f : peak + 0.05f;
        p.inputPeak = peak;
        p.sidechainPeak = 1.0f - peak;
        p.midiEventCount = peak < 0.1f ? 1 : 0;
        window.editor->timerCallback();
        window.repaint (glowArea (EditorProbe::inputLight (*window.editor)));
        window.repaint (glowArea (EditorProbe::sourceLight (*window.editor)));
        benchmark::DoNotOptimize (window.canvas.getPixelData());
    }
    state.SetLabel ("tick and the two light repaints");
}
BENCHMARK (EditorRefreshTick)->Arg (900)->Arg (1800)->Unit (benchmark::kMicrosecond);
} // namespace
