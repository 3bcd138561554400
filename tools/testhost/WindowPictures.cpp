/*
 * Turns pixels read row by row into a JUCE image and saves an image as a PNG file. imageOf needs
 * `argb` to hold at least width × height values.
 */
#include "WindowPictures.h"
#include "CommandLine.h"

juce::Image imageOf (const std::vector<std::uint32_t>& argb, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixelColour (x, y, juce::Colour (argb[static_cast<size_t> (y * width + x)]));
    return image;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to a file that already exists, so the file is deleted first and the
    // PNG replaces it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        throw HostError ("cannot write " + file.getFullPathName().toStdString());
}
