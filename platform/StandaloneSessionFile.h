#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/** The file the stand-alone program keeps its session in: "Sonaplex Pro.settings" in the user
    data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro). A session that earlier builds left at
    ~/.config/Sonaplex Pro.settings, while none is at the new place, is moved there first; when it
    cannot be moved or copied, that earlier file is returned, so the session is never lost. */
juce::File takeStandaloneSessionFile();

/** Where earlier builds kept the stand-alone program's session, whatever XDG_CONFIG_HOME said. */
juce::File getEarlierStandaloneSessionFile();
} // namespace sonaplex::platform
