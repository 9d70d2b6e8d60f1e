#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vantric
{
class VantricCompressorComponent;
}

/** Reshapes a new compressor panel as the main view shows it in its "Master Dynamics" tab: no
    meter of its own, eight controls in two rows, Knee, Limiter and Autogain hidden, and the
    toggles drawn by toggleLook, which must outlive them. */
void shapeCompressorForMainView (vantric::VantricCompressorComponent& panel, juce::LookAndFeel& toggleLook);
