/*
 * Captures, during playback, a square of the plug-in's window centred on its view. For each
 * capture it measures the longest vertical run of near-black pixels in the view's middle column
 * and keeps that as the mouth's opening. The constructor fixes the area and column for every
 * frame, capture stores frames in memory, print reports them as text, and write saves them as
 * PNGs.
 */
#include "MouthFrames.h"
#include "AudioFiles.h"
#include "CommandLine.h"
#include "WindowPictures.h"
#include "XDisplay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
// The opening is opaque black; its anti-aliased rim counts once it is mostly covered, and
// the darkest lip colour around it (the inner lip's shadow, 0x1E0422) stays above this.
constexpr int blackAtMost = 10;

bool isBlack (std::uint32_t argb)
{
    // A pixel is black when each of red, green and blue is at most 10; alpha is ignored.
    return static_cast<int> ((argb >> 16) & 0xFF) <= blackAtMost && static_cast<int> ((argb >> 8) & 0xFF) <= blackAtMost
        && static_cast<int> (argb & 0xFF) <= blackAtMost;
}

/** The longest run of black in one column of an image given row by row. */
int blackRunInColumn (const std::vector<std::uint32_t>& argb, int width, int height, int column)
{
    int longest = 0, run = 0;
    for (int y = 0; y < height; ++y)
    {
        // Pixels are stored row by row, so the column's pixel in row y is at y * width + column,
        // and any non-black pixel resets the current run.
        run = isBlack (argb[static_cast<size_t> (y * width + column)]) ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}
} // namespace

// The area is a square as tall as the view, centred on it and clipped to the view and the window;
// e.g. a 300x200 view at (0,0) gives a 200x200 square at (50,0) and middle column 150 - 50 = 100.
MouthFrames::MouthFrames (juce::Component& w, juce::Rectangle<int> view)
    : window (w),
      area (juce::Rectangle<int> (view.getHeight(), view.getHeight()).withCentre (view.getCentre())
                .getIntersection (view).getIntersection (w.getLocalBounds())),
      middleColumn (view.getCentreX() - area.getX())
{
    if (area.isEmpty() || middleColumn < 0 || middleColumn >= area.getWidth())
        throw HostError ("the plug-in's view is not inside the window");
}

void MouthFrames::capture (double seconds)
{
    Frame frame { seconds, 0, {} };
    if (! captureXWindowArea (window.getWindowHandle(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), frame.pixels))
        throw HostError ("cannot read the window's pixels for a frame");
    frame.opening = blackRunInColumn (frame.pixels, area.getWidth(), area.getHeight(), middleColumn);
    frames.push_back (std::move (frame));
}

void MouthFrames::print() const
{
    for (const auto& frame : frames)
        std::printf ("%-18s %d ms %d px\n", "mouth-opening:", static_cast<int> (std::lround (1000.0 * frame.seconds)), frame.opening);
}

void MouthFrames::write (const std::string& dir) const
{
    const auto folder = absoluteFile (dir);
    if (! folder.createDirectory())
        throw HostError ("cannot make the frames folder: " + dir);
    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "frame-*.png"))
        old.deleteFile();

    // Compressing the PNGs takes most of the time, so a few threads share the frames.
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto writeFrames = [&]
    {
        // Each thread claims the next unwritten index atomically, so every frame is written
        // exactly once whatever the thread count; a failure is only flagged, so the other frames
        // still get written and every thread is joined.
        for (size_t i = next++; i < frames.size(); i = next++)
        {
            try
            {
                writePng (imageOf (frames[i].pixels, area.getWidth(), area.getHeight()),
                          folder.getChildFile (juce::String::formatted ("frame-%04d.png", static_cast<int> (i))));
            }
            catch (const HostError&)
            {
                failed = true;
            }
        }
    };
    // This allows up to three extra threads because the calling thread writes too;
    // hardware_concurrency may report 0, which the clamp turns into 1, meaning no extra thread.
    std::vector<std::thread> writers (std::clamp (std::thread::hardware_concurrency(), 1u, 4u) - 1);
    for (auto& writer : writers)
        writer = std::thread (writeFrames);
    writeFrames();
    for (auto& writer : writers)
        writer.join();
    if (failed)
        throw HostError ("cannot write the frames to " + dir);

    std::printf ("%-18s %d in %s (%dx%d)\n", "frames:", static_cast<int> (frames.size()),
                 folder.getFullPathName().toRawUTF8(), area.getWidth(), area.getHeight());
}
