/*
 * Gives the editor tests a way into the window without going through the screen. EditorProbe wraps
 * an open editor and hands out references to its controls, its light levels and its menu hooks.
 * OpenEditor creates the editor through the processor and tears it down in the same order a host
 * does. HostEars records the processor's parameter traffic as readable strings. The free helpers
 * read and set parameters in plain units and write rendered images under
 * MURMELIO_EDITOR_PICTURES_DIR. A probe only holds a reference, so it is usable only while its
 * OpenEditor has not been closed.
 */
#pragma once

#include "editor/MurmelioProcessorEditor.h"
#include "engine/processor/MurmelioProcessor.h"
#include "tests/editor/ReferencePictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace juce
{
// JUCE 7's own message pump step (the public dispatch loops need modal loops, which the
// plug-in is built without).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace murmelio
{

/** Delivers every message already posted to the message thread (clicks, async updates). */
inline void deliverPendingMessages()
{
    // With returnIfNoPendingMessages set to true, the call returns false once the queue is empty,
    // so the loop ends. Messages posted while others are being dispatched are delivered in the
    // same loop.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

/** The window's inner state, for the tests. */
struct EditorProbe
{
    // Stores a reference only, so the probe must not be used after the editor is deleted.
    explicit EditorProbe (MurmelioProcessorEditor& e) : editor (e) {}

    MurmelioProcessorEditor& editor;

    Look& look() { return editor.look; }
    // Ids are matched by exact text, and "instru" maps to the sidechain knob. Any other id,
    // including "clarity", returns the clarity knob.
    juce::Slider& knob (const juce::String& parameterId)
    {
        if (parameterId == "mic")     return editor.micKnob;
        if (parameterId == "output")  return editor.outputKnob;
        if (parameterId == "instru")  return editor.sidechainKnob;
        if (parameterId == "color")   return editor.colorKnob;
        if (parameterId == "mix")     return editor.mixKnob;
        return editor.clarityKnob;
    }
    juce::Label& micLabel() { return editor.micLabel; }
    juce::Label& sourceLabel() { return editor.sourceLabel; }
    juce::ImageButton& onButton() { return editor.onButton; }
    juce::TextButton& menuButton() { return editor.menuButton; }
    juce::TextButton& modeButton (int i) { return editor.modeButtons[static_cast<size_t> (i)]; }
    juce::Component& screen() { return editor.screen; }
    juce::Component& screenBox() { return editor.screenBox; }
    juce::Rectangle<int> panelBounds() const { return editor.panelBounds; }
    int panelInset() const { return editor.panelInset; }
    juce::Rectangle<int> inputLedBounds() const { return editor.inputLedBounds; }
    juce::Rectangle<int> sourceLedBounds() const { return editor.sourceLedBounds; }
    juce::Rectangle<int> logoOpaqueBounds() const { return editor.logoOpaqueBounds; }

    // These return mutable references so a test can seed light state before a tick, as the refresh
    // tests do when they set the input level to 0.9.
    float& inputLevel() { return editor.inputLevel; }
    bool& inputClip() { return editor.inputClip; }
    int& inputClipHold() { return editor.inputClipHold; }
    float& sourceLevel() { return editor.sourceLevel; }
    bool& sourceClip() { return editor.sourceClip; }
    float& midiFlash() { return editor.midiFlash; }

    void paintBackground (juce::Graphics& g) { editor.paintBackground (g); }

    // The menu.
    juce::PopupMenu createMenu() { return editor.createMenu(); }
    juce::Rectangle<int> menuTargetArea (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
    {
        return editor.menuTargetArea (menu, options);
    }
    void handleMenuResult (int result) { editor.handleMenuResult (result); }
    // Returns the raw pointer from the editor's owning pointer, so it may be null. Ownership stays
    // with the editor.
    juce::TooltipWindow* menuTooltipWindow() { return editor.menuTooltipWindow.get(); }

    // Static, so no editor is needed to measure an image.
    static juce::Rectangle<int> opaqueBoundsOf (const juce::Image& image) { return MurmelioProcessorEditor::findOpaqueBounds (image); }
};

/** A window opened and closed the way a host does it. */
class OpenEditor
{
public:
    // If the created editor is not a MurmelioProcessorEditor, dynamic_cast yields null. EXPECT_NE
    // then records a failure without stopping the test.
    explicit OpenEditor (MurmelioProcessor& p)
        : processor (p), editor (dynamic_cast<MurmelioProcessorEditor*> (p.createEditorIfNeeded()))
    {
        EXPECT_NE (editor, nullptr);
    }

    ~OpenEditor() { close(); }

    // Can be called more than once, because the null check makes later calls and the destructor do
    // nothing. The processor is told before the delete so that its active-editor pointer is
    // cleared first, which is what the hundred-openings test checks.
    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
    }

    MurmelioProcessorEditor& operator*() const { return *editor; }
    MurmelioProcessorEditor* operator->() const { return editor; }
    // The returned probe refers to this editor and must not be used after close().
    EditorProbe probe() const { return EditorProbe (*editor); }

private:
    MurmelioProcessor& processor;
    MurmelioProcessorEditor* editor;

    // A copy would delete the same editor twice.
    JUCE_DECLARE_NON_COPYABLE (OpenEditor)
};

/** A parameter's current value in its own unit (a choice's index). */
inline float plainValue (MurmelioProcessor& processor, const char* id)
{
    // Reads the atomic behind the parameter, which holds the plain value, so a choice reads back
    // as its index, such as 3.0 for the fourth entry.
    return processor.parameters.getRawParameterValue (id)->load();
}

/** What the host hears from the processor while it lives: gestures and value changes, in
    order, a choice's value as its index ("begin key", "set key 4", "end key"). */
struct HostEars : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so declare it after the
    // processor it listens to.
    explicit HostEars (MurmelioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEars() override { processor.removeListener (this); }

    MurmelioProcessor& processor;
    std::vector<std::string> heard;

    // The callback receives a normalised value; convertFrom0to1 turns it back into plain units. A
    // choice is rounded to its index ("set program 3"), and any other parameter is written with
    // four decimals.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        const auto plain = parameter->convertFrom0to1 (value);
        heard.push_back ("set " + id (index) + " "
                         + (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ? juce::String (juce::roundToInt (plain))
                                                                                             : juce::String (plain, 4)).toStdString());
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { heard.push_back ("begin " + id (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { heard.push_back ("end " + id (index)); }
    // Non-parameter changes are ignored, so the record holds only gestures and value changes.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::string id (int index) const
    {
        return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index])->paramID.toStdString();
    }

    JUCE_DECLARE_NON_COPYABLE (HostEars)
};

/** A parameter set from the host side, in its own unit. */
inline void setFromHost (MurmelioProcessor& processor, const char* id, float plainValue)
{
    // Goes through setValueNotifyingHost, so attached controls update and listeners such as
    // HostEars record a "set" line. The plain value is normalised with the parameter's own range
    // first.
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Where the tests keep the pictures they render. */
inline juce::File pictureFile (const std::string& name)
{
    // Creates the directory on every call, which does nothing if it already exists, so the first
    // picture written does not fail on a missing folder.
    std::filesystem::create_directories (MURMELIO_EDITOR_PICTURES_DIR);
    return juce::File (MURMELIO_EDITOR_PICTURES_DIR).getChildFile (name);
}

inline void writePicture (const juce::Image& image, const std::string& name)
{
    // Uses EXPECT rather than ASSERT, so a failed write is reported with the file name and the
    // test keeps going.
    EXPECT_TRUE (writePng (image, pictureFile (name))) << name;
}

} // namespace murmelio
