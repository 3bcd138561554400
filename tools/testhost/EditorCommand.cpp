#include "Commands.h"
#include "HostedPlugin.h"
#include "MenuDriver.h"
#include "ScreenText.h"
#include "XDisplay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
juce::File absoluteFile (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

/** A top-level window holding the plug-in's editor, as a DAW's plug-in window does. */
class PluginWindow final : public juce::DocumentWindow
{
public:
    explicit PluginWindow (juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow ("Murmelio test host", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        setContentNonOwned (&editor, true);
        setResizable (editor.isResizable(), false);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

/** The audio thread of a playing DAW: blocks of a sung-like tone, back to back, under the
    callback lock; once asked, with a MIDI note starting every few blocks. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, double rate, int block) : plugin (p), sampleRate (rate), blockSize (block)
    {
        worker = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (worker.joinable())
            worker.join();
    }

    int blocks() const { return processed.load(); }
    bool allFinite() const { return finite.load(); }
    void playNotes() { notes = true; }

private:
    void run()
    {
        const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const auto blockTime = std::chrono::microseconds (static_cast<long long> (1.0e6 * blockSize / sampleRate));

        for (int block = 0; running; ++block)
        {
            midi.clear();
            if (notes && block % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (notes && block % 8 == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = static_cast<float> (0.3 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 220.0 / sampleRate;
                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, sample);
            }
            {
                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (buffer, midi);
            }
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++processed;
            std::this_thread::sleep_for (blockTime / 2);
        }
    }

    juce::AudioPluginInstance& plugin;
    double sampleRate;
    int blockSize;
    std::atomic<bool> running { true }, finite { true }, notes { false };
    std::atomic<int> processed { 0 };
    std::thread worker;
};

/** Mean colour and spread of the window's bottom-right corner, where a framework splash would sit. */
void describeCorner (const juce::Image& image, juce::Rectangle<int> corner)
{
    int low[3] = { 255, 255, 255 }, high[3] = { 0, 0, 0 };
    double sum[3] = {};
    int count = 0;
    for (int y = corner.getY(); y < corner.getBottom(); ++y)
    {
        for (int x = corner.getX(); x < corner.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int channels[3] = { c.getRed(), c.getGreen(), c.getBlue() };
            for (int i = 0; i < 3; ++i)
            {
                low[i] = std::min (low[i], channels[i]);
                high[i] = std::max (high[i], channels[i]);
                sum[i] += channels[i];
            }
            ++count;
        }
    }
    const auto mean = [&] (int i) { return count > 0 ? static_cast<int> (sum[i] / count) : 0; };
    std::printf ("%-18s %d,%d,%d\n", "corner-colour:", mean (0), mean (1), mean (2));
    std::printf ("%-18s %d\n", "corner-spread:", std::max ({ high[0] - low[0], high[1] - low[1], high[2] - low[2] }));
}

void writePng (const juce::Image& image, const std::string& path, const char* key)
{
    const auto file = absoluteFile (path);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        throw HostError ("cannot write screenshot: " + path);
    std::printf ("%-18s %s (%dx%d)\n", key, file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
}

/** True once the area shows more than black: the plug-in paints its own window in its own time. */
bool showsSomething (const std::vector<std::uint32_t>& pixels, int width, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if ((pixels[static_cast<size_t> (y * width + x)] & 0xE0E0E0u) != 0)
                return true;
    return false;
}

void writeScreenshot (juce::Component& window, juce::Component& editor, const std::string& path)
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    const auto area = window.getLocalArea (&editor, editor.getLocalBounds());

    for (int waited = 0;; waited += 100)
    {
        if (! captureXWindow (window.getWindowHandle(), width, height, pixels))
            throw HostError ("cannot read the window's pixels for the screenshot");
        if (showsSomething (pixels, width, area.getIntersection ({ width, height })) || waited >= 10000)
            break;
        pumpMessages (100);
    }

    const auto image = pictureOf (width, height, pixels);
    describeCorner (image, area.withTrimmedTop (area.getHeight() - 36).withTrimmedLeft (area.getWidth() - 140)
                               .getIntersection (image.getBounds()));
    writePng (image, path, "screenshot:");
}

/** The screen around the window and the open menu, as the user sees both. */
void writeMenuScreenshot (juce::Component& window, const PopupWindow& menu, const std::string& path)
{
    const auto area = window.getScreenBounds().getUnion ({ menu.x, menu.y, menu.width, menu.height });
    int width = area.getWidth(), height = area.getHeight();
    std::vector<std::uint32_t> pixels;
    if (! captureXScreen (area.getX(), area.getY(), width, height, pixels))
        throw HostError ("cannot read the screen for the menu screenshot");
    writePng (pictureOf (width, height, pixels), path, "menu-screenshot:");
}

/** Where the menu shows, from the plug-in window's top-left corner. */
void printMenuPlace (const juce::Component& editor, const PopupWindow& menu)
{
    const auto origin = editor.getScreenPosition();
    std::printf ("%-18s %d,%d %dx%d\n", "menu-shown:", menu.x - origin.x, menu.y - origin.y, menu.width, menu.height);
}

/** A window wider than the screen is moved so that its top centre, where the menu opens, is on it. */
void keepTopCentreOnScreen (juce::Component& window)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    if (window.getRight() > screen.getRight())
        window.setTopLeftPosition (screen.getCentreX() - window.getWidth() / 2, window.getY());
}

void runMenu (const HostOptions& options, juce::Component& window, juce::Component& editor)
{
    keepTopCentreOnScreen (window);
    pumpMessages (100);

    MenuDriver menu (editor);
    if (! options.menuScreenshotFile.empty())
    {
        menu.open();
        printMenuPlace (editor, menu.window());
        writeMenuScreenshot (window, menu.window(), options.menuScreenshotFile);
    }

    for (const auto& text : options.menuPicks)
    {
        menu.pick (text);
        std::printf ("%-18s %s\n", "menu-picked:", text.c_str());
        std::printf ("%-18s %s\n", "menu-after-pick:", menu.isOpen() ? "open" : "closed");
    }
}

void printSize (const char* key, const juce::Component& component)
{
    std::printf ("%-18s %dx%d\n", key, component.getWidth(), component.getHeight());
}
} // namespace

int runEditor (const HostOptions& options)
{
    const double sampleRate = options.sampleRate.value_or (48000.0);
    HostedPlugin hosted (options.bundle, sampleRate, options.blockSize);
    auto& plugin = hosted.instance();
    hosted.applyLayout (options.inputLayout, options.outputLayout, options.sidechainLayout);
    for (const auto& [key, value] : options.parameterSettings)
        hosted.setParameter (key, value);

    if (! plugin.hasEditor())
        throw HostError ("the plug-in has no editor");

    hosted.prepare (sampleRate, options.blockSize);
    pumpMessages (50);

    std::unique_ptr<AudioThread> audio;
    if (options.editorAudio)
        audio = std::make_unique<AudioThread> (plugin, sampleRate, options.blockSize);

    installXErrorHandler();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        throw HostError ("the plug-in made no editor");

    {
        PluginWindow window (*editor);
        pumpMessages (options.showMilliseconds);
        printSize ("editor-opened:", *editor);

        if (! options.screenshotFile.empty())
            writeScreenshot (window, *editor, options.screenshotFile);

        // The host resizes its window, the plug-in answers with the size it accepts.
        for (const int width : options.editorSizes)
        {
            editor->setSize (width, width * 350 / 900);
            pumpMessages (150);
            std::printf ("%-18s %d -> %dx%d\n", "editor-resized:", width, editor->getWidth(), editor->getHeight());
        }

        if (! options.menuScreenshotFile.empty() || ! options.menuPicks.empty())
            runMenu (options, window, *editor);

        if (audio != nullptr && options.editorNotes)
        {
            audio->playNotes();
            pumpMessages (1000);   // the plug-in's timer hands any automatic source choice to its parameter
        }

        window.clearContentComponent();
    }
    // JUCE 7's X embedding answers a resize of the plug-in's window with a callback that
    // does not check whether the embedding still exists: let those run before it goes.
    pumpMessages (200);
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
    pumpMessages (200);
    std::printf ("%-18s yes\n", "editor-closed:");
    if (! options.menuScreenshotFile.empty() || ! options.menuPicks.empty())
        std::printf ("%-18s %s\n", "menu-after-close:", listPopupWindows().empty() ? "closed" : "open");

    if (audio != nullptr)
    {
        audio->stop();
        std::printf ("%-18s %d\n", "audio-blocks:", audio->blocks());
        std::printf ("%-18s %s\n", "audio-finite:", audio->allFinite() ? "yes" : "no");
    }
    std::printf ("%-18s %d\n", "x-errors:", xErrorCount());
    printFinalParameters (plugin);
    std::fflush (stdout);

    hosted.release();
    return 0;
}
