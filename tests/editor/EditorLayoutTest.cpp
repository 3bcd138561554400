/*
 * Checks where the editor puts its children at three window widths, and that this layout depends
 * on the final width alone, not on the resizes that came before. The first test opens one editor
 * for each `Layout` entry and compares bounds read through the probe. Rows under the MIC caption
 * are checked relative to the caption's top, which the test reads back rather than hard-codes. The
 * second test opens one editor directly at a width and another through a sequence of widths. It
 * then compares both trees line by line, through `placesIn`.
 */
#include "tests/editor/EditorProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace murmelio;

namespace
{
using Rect = juce::Rectangle<int>;

/** One window width and where everything lands. Rows that hang from the MIC caption
    give their y as an offset from the caption's top (the caption's height is the
    framework's rule for the label font). */
struct Layout
{
    // Each height here is width * 350 / 900, the same ratio the second test resizes by: 450 gives
    // 175 and 1800 gives 700.
    int width, height;
    Rect menu, onSwitch, mic, sidechain, output, mix;
    // One x per program button, all five sharing a y; a negative offset puts the buttons above the
    // caption's top, 9 pixels at width 900.
    int modeX[5], modeYFromCaption, modeWidth, modeHeight;
    int colorX, clarityX, screenX, bigKnob, bigKnobYFromCaption, screenYFromCaption;
    int panelInset, panelRight, panelBottom;
    int outerBoxWidth, outerBoxHeight, bigBoxWidth, bigBoxHeight;
    Rect inputLight, sourceLight;
    float fontHeight;
};

// Widths 900, 450 and 1800. The smaller and larger values are near half and double the 900 ones
// but not always exactly, e.g. menu widths 225, 112 and 450.
const Layout layouts[] = {
    { 900, 350, { 337, 3, 225, 39 }, { 828, 6, 33, 33 },
      { 52, 82, 89, 89 }, { 52, 211, 89, 89 }, { 757, 82, 89, 89 }, { 757, 211, 89, 89 },
      { 255, 334, 414, 493, 572 }, -9, 72, 36,
      151, 567, 360, 179, 53, 38,
      9, 846, 299,
      62, 17, 76, 35,
      { 38, 112, 11, 11 }, { 38, 241, 11, 11 }, 11.7f },
    { 450, 175, { 168, 1, 112, 19 }, { 414, 3, 16, 16 },
      { 26, 40, 44, 44 }, { 26, 104, 44, 44 }, { 378, 40, 44, 44 }, { 378, 104, 44, 44 },
      { 127, 167, 207, 246, 286 }, -5, 36, 18,
      75, 283, 180, 89, 26, 19,
      4, 422, 148,
      31, 8, 38, 17,
      { 20, 55, 5, 5 }, { 20, 119, 5, 5 }, 5.85f },
    { 1800, 700, { 675, 6, 450, 79 }, { 1656, 13, 66, 66 },
      { 104, 166, 180, 180 }, { 104, 426, 180, 180 }, { 1516, 166, 180, 180 }, { 1516, 426, 180, 180 },
      { 511, 669, 828, 986, 1144 }, -18, 144, 72,
      304, 1136, 720, 360, 108, 77,
      18, 1696, 603,
      125, 36, 153, 72,
      { 75, 227, 23, 23 }, { 75, 487, 23, 23 }, 23.4f },
};

// A value box is checked for its place below the knob, its exact size and that it cannot be
// edited.
void expectValueBox (juce::Slider& knob, int width, int height)
{
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getTextBoxWidth(), width);
    EXPECT_EQ (knob.getTextBoxHeight(), height);
    EXPECT_FALSE (knob.isTextBoxEditable());
}
} // namespace

TEST (EditorLayout, PlacesEveryChildForTheWindowWidth)
{
    for (const auto& expected : layouts)
    {
        SCOPED_TRACE (expected.width);
        // A new processor per width, its width set before the editor opens, so each editor opens
        // straight at that width.
        MurmelioProcessor processor;
        processor.editorSize.width = expected.width;
        OpenEditor editor (processor);
        auto probe = editor.probe();

        // ASSERT, not EXPECT: a wrong window size returns from the whole test, so the widths after
        // it go unchecked.
        ASSERT_EQ (editor->getBounds(), Rect (0, 0, expected.width, expected.height));
        EXPECT_EQ (probe.menuButton().getBounds(), expected.menu);
        EXPECT_EQ (probe.onButton().getBounds(), expected.onSwitch);
        EXPECT_EQ (probe.knob ("mic").getBounds(), expected.mic);
        EXPECT_EQ (probe.knob ("instru").getBounds(), expected.sidechain);
        EXPECT_EQ (probe.knob ("output").getBounds(), expected.output);
        EXPECT_EQ (probe.knob ("mix").getBounds(), expected.mix);

        // The caption sits on its knob, as wide as it; everything below hangs from its corner.
        const auto caption = probe.micLabel().getBounds();
        EXPECT_EQ (caption.getX(), expected.mic.getX());
        EXPECT_EQ (caption.getWidth(), expected.mic.getWidth());
        EXPECT_EQ (caption.getBottom(), expected.mic.getY());
        // Caption top, derived from the knob: at 900 the caption's bottom is the MIC knob's y of
        // 82, so Ly is 82 minus the font-dependent caption height.
        const int Ly = caption.getY();

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (probe.modeButton (i).getBounds(),
                       Rect (expected.modeX[i], Ly + expected.modeYFromCaption, expected.modeWidth, expected.modeHeight)) << "program " << i;

        // COLOR, CLARITY and the screen box are all squares of this side; the two knobs share a y,
        // and the screen box has its own offset (53 versus 38 at 900).
        const int big = expected.bigKnob;
        EXPECT_EQ (probe.knob ("color").getBounds(), Rect (expected.colorX, Ly + expected.bigKnobYFromCaption, big, big));
        EXPECT_EQ (probe.knob ("clarity").getBounds(), Rect (expected.clarityX, Ly + expected.bigKnobYFromCaption, big, big));
        EXPECT_EQ (probe.screenBox().getBounds(), Rect (expected.screenX, Ly + expected.screenYFromCaption, big, big));
        // The screen fills its box exactly.
        EXPECT_EQ (probe.screen().getBounds(), probe.screenBox().getBounds());

        EXPECT_EQ (probe.panelInset(), expected.panelInset);
        // The panel spans from the MIC knob's left edge and the caption's top to fixed right and
        // bottom edges, e.g. 52 to 846 and up to 299 at 900.
        EXPECT_EQ (probe.panelBounds(), Rect::leftTopRightBottom (expected.mic.getX(), Ly, expected.panelRight, expected.panelBottom));

        // The four outer knobs share one value-box size and the two big knobs another.
        for (const auto* id : { "mic", "instru", "output", "mix" })
            expectValueBox (probe.knob (id), expected.outerBoxWidth, expected.outerBoxHeight);
        for (const auto* id : { "color", "clarity" })
            expectValueBox (probe.knob (id), expected.bigBoxWidth, expected.bigBoxHeight);

        EXPECT_EQ (probe.inputLedBounds(), expected.inputLight);
        EXPECT_EQ (probe.sourceLedBounds(), expected.sourceLight);
        EXPECT_FLOAT_EQ (probe.look().fontHeight, expected.fontHeight);
        // Only the width was set, yet the processor ends up holding both numbers, so opening the
        // editor writes its size back.
        EXPECT_EQ (processor.editorSize.width, expected.width);
        EXPECT_EQ (processor.editorSize.height, expected.height);
    }
}

namespace
{
/** Where every child and grandchild of the window lies, and the areas the layout computes
    for painting, one line each. */
std::vector<std::string> placesIn (OpenEditor& editor)
{
    std::vector<std::string> places;
    // `std::function` rather than a plain lambda, so that the visitor can call itself by name.
    std::function<void (juce::Component&, const std::string&)> visit = [&] (juce::Component& component, const std::string& path)
    {
        // The dynamic type's name shows a child replaced by another type even at equal bounds. The
        // path of child indices makes the comparison also depend on child order.
        places.push_back (path + " " + typeid (component).name() + " " + component.getBounds().toString().toStdString());
        for (int i = 0; i < component.getNumChildComponents(); ++i)
            visit (*component.getChildComponent (i), path + "/" + std::to_string (i));
    };
    visit (*editor, "window");

    auto probe = editor.probe();
    // Areas the layout computes for painting, which no child's bounds would show.
    for (const auto& [name, area] : { std::pair { "panel", probe.panelBounds() }, { "screen box", probe.screenBox().getBounds() },
                                      { "input light", probe.inputLedBounds() }, { "source light", probe.sourceLedBounds() } })
        places.push_back (std::string (name) + " " + area.toString().toStdString());
    places.push_back ("panel inset " + std::to_string (probe.panelInset()));
    places.push_back ("font height " + std::to_string (probe.look().fontHeight));
    return places;
}

// Both ends are included, counting in either direction: sweep (3, 1) gives 3, 2, 1, and equal ends
// give just that width.
std::vector<int> sweep (int from, int to)
{
    std::vector<int> widths;
    for (int w = from; w != to; w += from < to ? 1 : -1)
        widths.push_back (w);
    widths.push_back (to);
    return widths;
}

// Takes the vector by value and appends to the copy, so calls can be nested inline in the case
// table.
std::vector<int> then (std::vector<int> widths, std::initializer_list<int> more)
{
    widths.insert (widths.end(), more);
    return widths;
}
} // namespace

// The framework lays an attached caption only when its knob moves, and the caption's height
// follows the font, which follows the width: the layout must still depend on the width alone.
TEST (EditorLayout, EveryChildLiesWhereAFreshWindowPutsItWhateverSizesCameBefore)
{
    // The last width is where both windows must end up.
    struct Case { const char* what; std::vector<int> widths; };   // the first opens the window
    const Case cases[] = {
        { "923 to 924: the knobs stay, the font grows", { 923, 924 } },
        { "924 to 923", { 924, 923 } },
        { "largest, smallest, default", { 1800, 450, 900 } },
        { "a sweep up by one pixel, then back to 1111", then (sweep (450, 1800), { 1111 }) },
        { "a sweep down by one pixel, then back to 1337", then (sweep (1800, 450), { 1337 }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int width = c.widths.back();
        MurmelioProcessor freshProcessor;
        freshProcessor.editorSize.width = width;
        // Opened directly at the final width, as the reference.
        OpenEditor fresh (freshProcessor);

        MurmelioProcessor resizedProcessor;
        resizedProcessor.editorSize.width = c.widths.front();
        // Opened at the first width, then sized through every width in turn, the first again
        // included.
        OpenEditor resized (resizedProcessor);
        for (const int w : c.widths)
        {
            // Sized as the window sizes itself when it opens: at the ratio, then held to its limits.
            resized->setSize (w, w * 350 / 900);
            // Integer division: 923 gives a height of 923 * 350 / 900 = 358. Bounds are then
            // clamped by the window's constrainer as they stand.
            resized->setBoundsConstrained (resized->getBounds());
        }

        // ASSERT returns from the whole test, so the later cases are not run after a size
        // mismatch.
        ASSERT_EQ (resized->getBounds(), fresh->getBounds());
        const auto expected = placesIn (fresh);
        const auto found = placesIn (resized);
        // Sizes are compared first so that the indexed loop below stays within both vectors.
        ASSERT_EQ (found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ (found[i], expected[i]);
    }
}
