#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's version as users and the update server see it: "v" and the project's version
    (for example "v1.1.4"). The one source of that text; the build derives it from the project. */
extern const juce::String kVersionText;
