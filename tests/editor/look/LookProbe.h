/*
 * Lets tests reach each of a Look's nine picture members by an enum, either to read a picture or
 * to assign a fixture in its place, and copies all nine in enum order.
 */
#pragma once

#include "editor/look/Look.h"

#include <vector>

namespace murmelio
{

/** The look's pictures, for the tests: read them, or put fixtures in their place. */
struct LookProbe
{
    enum Picture { knob, knobHalo, thumb, wideOff, wideOn, squareOff, squareOn, slicedOff, slicedOn };

    static juce::Image& picture (Look& look, Picture which)
    {
        // The enum value indexes this array directly, so the entries must stay in the same order
        // as Picture.
        juce::Image* const pictures[] = { &look.knobImage, &look.knobHoverImage, &look.thumbImage,
                                          &look.widePlateOff, &look.widePlateOn, &look.squarePlateOff,
                                          &look.squarePlateOn, &look.slicedPlateOff, &look.slicedPlateOn };
        return *pictures[which];
    }

    static std::vector<juce::Image> images (Look& look)
    {
        std::vector<juce::Image> all;
        for (int i = knob; i <= slicedOn; ++i)
            all.push_back (picture (look, static_cast<Picture> (i)));
        return all;
    }
};

} // namespace murmelio
