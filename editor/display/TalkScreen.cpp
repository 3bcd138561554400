#include "editor/display/TalkScreen.h"

namespace murmelio
{

// The display draws nothing yet: the bezel painted behind it shows through.
TalkScreen::TalkScreen (MurmelioProcessor&)
{
    setInterceptsMouseClicks (false, false);
}

} // namespace murmelio
