// murmelio_assets OUTPUT_DIR LETTERS_FONT: draws every picture of the window into
// OUTPUT_DIR as full-colour files. LETTERS_FONT is the font file the logo's word
// mark is set in. make-assets.sh runs it and finishes the files.
#include "Pictures.h"
#include "Drawing.h"

#include <cstdio>

namespace
{
using namespace murmelio::art;

// Chooses the encoder by extension: .jpg names are written as JPEG at quality 0.92, every other
// name as PNG. It prints one line per file whether or not it worked, and returns the writer's
// result.
bool save (const juce::File& dir, const char* name, const juce::Image& image)
{
    const auto file = dir.getChildFile (name);
    const bool ok = file.hasFileExtension ("jpg") ? writeJpeg (image, file, 0.92f) : writePng (image, file);
    std::printf ("%s %s (%d x %d)\n", ok ? "wrote" : "FAILED", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return ok;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: murmelio_assets OUTPUT_DIR LETTERS_FONT\n");
        return 2;
    }

    // Relative arguments are taken from the current working directory.
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto fontFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    juce::MemoryBlock fontData;
    // A bad directory or an unreadable font ends the run with exit code 1, before anything is
    // drawn; a wrong argument count gives 2.
    if (! dir.createDirectory() || ! fontFile.loadFileAsData (fontData))
    {
        std::fprintf (stderr, "murmelio_assets: cannot use %s or read %s\n", argv[1], argv[2]);
        return 1;
    }
    // The typeface is made from the font bytes in memory and is only used by the logo.
    const auto letters = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());

    // The non-short-circuiting &= runs every save even after a failure, so all files are attempted
    // and the exit code is 1 if any of them failed.
    bool ok = true;
    ok &= save (dir, "panel-texture.jpg", panelTexture());
    ok &= save (dir, "logo.png", logo (letters));
    ok &= save (dir, "switch-off.png", switchSymbol (false));
    ok &= save (dir, "switch-on.png", switchSymbol (true));
    ok &= save (dir, "display-bezel.png", displayBezel());
    ok &= save (dir, "knob.png", knob());
    ok &= save (dir, "knob-halo.png", knobHalo());
    ok &= save (dir, "slider-thumb.png", sliderThumb());
    ok &= save (dir, "plate-wide-off.png", plate (400, 200, false, false));
    ok &= save (dir, "plate-wide-on.png", plate (400, 200, false, true));
    ok &= save (dir, "plate-square-off.png", plate (200, 200, false, false));
    ok &= save (dir, "plate-square-on.png", plate (200, 200, false, true));
    ok &= save (dir, "plate-sliced-off.png", plate (400, 200, true, false));
    ok &= save (dir, "plate-sliced-on.png", plate (400, 200, true, true));
    return ok ? 0 : 1;
}
