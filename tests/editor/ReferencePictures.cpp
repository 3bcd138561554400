#include "tests/editor/ReferencePictures.h"

#include "tests/editor/EditorProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace murmelio
{

namespace
{
// What a render may differ by from its reference and still be the same picture: each channel
// (alpha included, premultiplied) within 8 of the reference's, and at most 0.1 % of the pixels
// beyond that. Measured: the Release build, the sanitizer build and a run that sees no system
// font but DejaVu render every reference alike to the bit; the engine's kernels for another
// instruction set move the sung vowel's mouth by 2 at most. A moved panel edge, bezel or logo,
// a swapped picture or a wrong colour changes 3 % or more of some picture's pixels by 13 or more.
constexpr int channelTolerance = 8;
constexpr double shareBeyondTolerance = 0.001;

bool updatingReferences()
{
    const char* value = std::getenv ("MURMELIO_UPDATE_REFERENCE_PICTURES");
    return value != nullptr && std::string (value) == "1";
}

juce::File referenceFile (const std::string& name)
{
    return juce::File (MURMELIO_REFERENCE_PICTURES_DIR).getChildFile (name + ".png");
}

/** The same picture in premultiplied ARGB, its own pixels not shared with the original. */
juce::Image argbCopy (const juce::Image& image)
{
    return image.getFormat() == juce::Image::ARGB ? image.createCopy() : image.convertedToFormat (juce::Image::ARGB);
}

const juce::PixelARGB& pixel (const juce::Image::BitmapData& data, int x, int y)
{
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}

int largestChannelDifference (const juce::PixelARGB& a, const juce::PixelARGB& b)
{
    return std::max ({ std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

struct Comparison
{
    int beyond = 0;    // pixels with a channel beyond the tolerance
    int largest = 0;   // the largest channel difference anywhere
    juce::Image difference;
};

/** Differences drawn over a faint grey copy of the reference: red beyond the tolerance,
    yellow within it, so that the noise shows as well as the fault. */
Comparison compare (const juce::Image& render, const juce::Image& reference)
{
    const auto a = argbCopy (render), b = argbCopy (reference);
    Comparison result { 0, 0, juce::Image (juce::Image::RGB, a.getWidth(), a.getHeight(), true) };
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result.difference, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const int d = largestChannelDifference (pixel (pa, x, y), pixel (pb, x, y));
            result.largest = std::max (result.largest, d);
            result.beyond += d > channelTolerance ? 1 : 0;
            const float faint = juce::Colour (pixel (pb, x, y).getUnpremultiplied()).getPerceivedBrightness() * 0.25f;
            out.setPixelColour (x, y, d > channelTolerance ? juce::Colour (0xFFFF2020)
                                      : d > 0            ? juce::Colour (0xFFE0D020)
                                                         : juce::Colour::greyLevel (faint));
        }
    }
    return result;
}

/** Leftovers of an earlier failure would tell of a fault that is gone. */
void removeFailureOutputs (const std::string& name)
{
    for (const auto* suffix : { "-actual.png", "-diff.png" })
        pictureFile (name + suffix).deleteFile();
}
} // namespace

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image boxReduced (const juce::Image& image, int factor)
{
    if (factor <= 1)
        return image;

    const auto source = argbCopy (image);
    juce::Image reduced (juce::Image::ARGB, std::max (1, image.getWidth() / factor), std::max (1, image.getHeight() / factor), false);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (reduced, juce::Image::BitmapData::writeOnly);
    const int n = factor * factor;
    for (int y = 0; y < reduced.getHeight(); ++y)
    {
        for (int x = 0; x < reduced.getWidth(); ++x)
        {
            int sum[4] = {};
            for (int j = 0; j < factor; ++j)
            {
                for (int i = 0; i < factor; ++i)
                {
                    const auto& p = pixel (from, std::min (x * factor + i, image.getWidth() - 1), std::min (y * factor + j, image.getHeight() - 1));
                    sum[0] += p.getAlpha();
                    sum[1] += p.getRed();
                    sum[2] += p.getGreen();
                    sum[3] += p.getBlue();
                }
            }
            const auto mean = [n] (int s) { return static_cast<juce::uint8> ((s + n / 2) / n); };
            reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (x, y))->setARGB (mean (sum[0]), mean (sum[1]), mean (sum[2]), mean (sum[3]));
        }
    }
    // An opaque render stays opaque: its PNG needs no alpha.
    return image.hasAlphaChannel() ? reduced : reduced.convertedToFormat (juce::Image::RGB);
}

void expectLikeReference (const juce::Image& render, const std::string& name)
{
    const auto file = referenceFile (name);
    const auto reference = file.existsAsFile() ? juce::ImageFileFormat::loadFrom (file) : juce::Image();
    const bool sameSize = reference.isValid() && reference.getBounds() == render.getBounds();
    const auto comparison = sameSize ? compare (render, reference) : Comparison {};
    const int allowed = static_cast<int> (shareBeyondTolerance * render.getWidth() * render.getHeight());
    if (sameSize && comparison.beyond <= allowed)
    {
        removeFailureOutputs (name);
        return;
    }

    if (updatingReferences())
    {
        EXPECT_TRUE (writePng (render, file)) << "cannot write the reference " << file.getFullPathName();
        std::cout << "reference picture written: " << file.getFullPathName() << std::endl;
        removeFailureOutputs (name);
        return;
    }

    const auto actual = pictureFile (name + "-actual.png"), diff = pictureFile (name + "-diff.png");
    writePng (render, actual);
    std::ostringstream why;
    if (! reference.isValid())
    {
        diff.deleteFile();
        why << "no reference picture " << file.getFullPathName();
    }
    else if (! sameSize)
    {
        diff.deleteFile();
        why << "the render is " << render.getWidth() << " x " << render.getHeight() << ", its reference "
            << file.getFullPathName() << " " << reference.getWidth() << " x " << reference.getHeight();
    }
    else
    {
        writePng (comparison.difference, diff);
        why << comparison.beyond << " pixels (" << 100.0 * comparison.beyond / (render.getWidth() * render.getHeight())
            << " %) differ from " << file.getFullPathName() << " by more than " << channelTolerance
            << " in a channel, " << allowed << " may; the largest difference is " << comparison.largest
            << "\n  difference: " << diff.getFullPathName();
    }
    ADD_FAILURE() << name << ": " << why.str() << "\n  render: " << actual.getFullPathName()
                  << "\n  (references are made on purpose by tools/update-reference-pictures.sh)";
}

} // namespace murmelio
