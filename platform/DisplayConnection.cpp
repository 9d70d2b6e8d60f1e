// Sees JUCE's X layer for the display JUCE opened; Xlib's private structure is read in
// XConnectionState.cpp, whose header's macros must stay out of JUCE's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "DisplayConnection.h"

namespace sonaplex::platform
{
bool isDisplayConnectionLost() noexcept
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && isXConnectionLost (windowSystem->getDisplay());
}
} // namespace sonaplex::platform
