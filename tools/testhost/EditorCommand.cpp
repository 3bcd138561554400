#include "AudioFiles.h"
#include "AudioThread.h"
#include "Commands.h"
#include "HostedPlugin.h"
#include "MenuDriver.h"
#include "ScreenText.h"
#include "MouthFrames.h"
#include "WindowPictures.h"
#include "XDisplay.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace
{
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

/** Writes a picture the command was asked for and says where it went. */
void writePicture (const juce::Image& image, const std::string& path, const char* key)
{
    const auto file = absoluteFile (path);
    writePng (image, file);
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

/** The window's pixels once the plug-in's view in it shows more than black, or after 10 s. */
std::vector<std::uint32_t> shownPixels (juce::Component& window, juce::Component& editor, int& width, int& height)
{
    std::vector<std::uint32_t> pixels;
    const auto area = window.getLocalArea (&editor, editor.getLocalBounds());

    for (int waited = 0;; waited += 100)
    {
        if (! captureXWindow (window.getWindowHandle(), width, height, pixels))
            throw HostError ("cannot read the window's pixels");
        if (showsSomething (pixels, width, area.getIntersection ({ width, height })) || waited >= 10000)
            return pixels;
        pumpMessages (100);
    }
}

void writeScreenshot (juce::Component& window, juce::Component& editor, const std::string& path)
{
    int width = 0, height = 0;
    const auto pixels = shownPixels (window, editor, width, height);
    const auto area = window.getLocalArea (&editor, editor.getLocalBounds());
    const auto image = imageOf (pixels, width, height);
    describeCorner (image, area.withTrimmedTop (area.getHeight() - 36).withTrimmedLeft (area.getWidth() - 140)
                               .getIntersection (image.getBounds()));
    writePicture (image, path, "screenshot:");
}

/** The screen around the window and the open menu, as the user sees both. */
void writeMenuScreenshot (juce::Component& window, const PopupWindow& menu, const std::string& path)
{
    const auto area = window.getScreenBounds().getUnion ({ menu.x, menu.y, menu.width, menu.height });
    int width = area.getWidth(), height = area.getHeight();
    std::vector<std::uint32_t> pixels;
    if (! captureXScreen (area.getX(), area.getY(), width, height, pixels))
        throw HostError ("cannot read the screen for the menu screenshot");
    writePicture (imageOf (pixels, width, height), path, "menu-screenshot:");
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

/** Lets the audio thread play for `playedSeconds` while the window's timers run, taking a
    frame of the mouth every --frame-ms of audio (and the screenshot at --screenshot-at), and
    reports the strip. */
void playWithFrames (AudioThread& audio, juce::Component& window, juce::Component& editor,
                     double playedSeconds, const HostOptions& options)
{
    MouthFrames frames (window, window.getLocalArea (&editor, editor.getLocalBounds()));
    bool screenshotDue = options.screenshotSeconds.has_value();
    for (int i = 0;; ++i)
    {
        const double due = i * options.frameMilliseconds / 1000.0;
        if (due > playedSeconds)
            break;
        while (audio.seconds() < due)
        {
            if (screenshotDue && audio.seconds() >= *options.screenshotSeconds)
            {
                writeScreenshot (window, editor, options.screenshotFile);
                screenshotDue = false;
            }
            pumpMessages (1);
        }
        frames.capture (audio.seconds());
    }
    if (screenshotDue) // asked for a time past the end: the window as the playing left it
        writeScreenshot (window, editor, options.screenshotFile);

    frames.print();
    if (! options.framesDir.empty())
        frames.write (options.framesDir);
}
} // namespace

int runEditor (const HostOptions& options)
{
    // A file to play is read whole before anything starts, so the audio thread only copies.
    double sampleRate = options.sampleRate.value_or (48000.0);
    juce::AudioBuffer<float> played;
    if (! options.playFile.empty())
    {
        auto reader = openWav (options.playFile, "file to play");
        sampleRate = options.sampleRate.value_or (reader->sampleRate);
        checkFileRate (*reader, sampleRate, options.ignoreFileRate, options.playFile);
        if (reader->lengthInSamples > std::numeric_limits<int>::max())
            throw HostError ("the file to play is too long: " + options.playFile);
        played.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&played, 0, played.getNumSamples(), 0, true, true);
    }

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
    if (options.editorAudio && options.playFile.empty())
        audio = std::make_unique<AudioThread> (plugin, sampleRate, options.blockSize);

    // The framework finds its screens through the X server; without one, showing the window crashes.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        throw HostError ("the editor needs an X server (run under xvfb-run)");

    installXErrorHandler();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        throw HostError ("the plug-in made no editor");

    {
        PluginWindow window (*editor);
        pumpMessages (options.showMilliseconds);
        printSize ("editor-opened:", *editor);

        if (! options.screenshotFile.empty() && ! options.screenshotSeconds)
            writeScreenshot (window, *editor, options.screenshotFile);

        if (! options.playFile.empty())
        {
            int width = 0, height = 0;
            shownPixels (window, *editor, width, height); // so that the first frame is no blank window
            audio = std::make_unique<AudioThread> (plugin, sampleRate, options.blockSize, &played);
            playWithFrames (*audio, window, *editor, played.getNumSamples() / sampleRate + options.tailSeconds, options);
            // The frames lag behind the file by this, besides the display's own smoothing.
            std::printf ("%-18s %d samples\n", "latency:", hosted.currentLatency());
        }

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
