#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** Light grey text of the framework's widgets and dialogs. */
extern const juce::Colour kVeskTextColour;

/** Mid grey of sliders, labels, buttons, panels and dialogs. */
extern const juce::Colour kVeskMidGreyColour;

/** Dark warm grey of one button drawing routine. */
extern const juce::Colour kVeskWarmDarkColour;

/** Dark grey background of the framework's widgets and panels. */
extern const juce::Colour kVeskBackgroundColour;

/** Muted red of one look-and-feel drawing routine. */
extern const juce::Colour kVeskAccentRedColour;

/** Opaque yellow of the definition-configured controls. */
extern const juce::Colour kVeskYellowColour;

/** kVeskBackgroundColour with its brightness times 0.7. */
extern const juce::Colour kVeskDarkerBackgroundColour;

/** The level meter's colour: ffa08020 with its brightness times 1.5. */
extern const juce::Colour kVeskMeterColour;

/** Held while the component-properties debug window's single instance is looked up or created. */
extern juce::CriticalSection kComponentPropertiesWindowLock;
} // namespace vesk
