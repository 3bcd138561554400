#pragma once

#include "editor/display/MouthAnalysis.h"

namespace murmelio
{

/** Every band at one level. */
inline MouthBands filled (float level)
{
    MouthBands bands;
    bands.fill (level);
    return bands;
}

} // namespace murmelio
