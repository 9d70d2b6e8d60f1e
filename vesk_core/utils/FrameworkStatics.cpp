#include "FrameworkStatics.h"

namespace vesk
{
// One translation unit, in this order: the derived colours are computed from those above them.
const juce::Colour kVeskTextColour{0xffe0e0e0};
const juce::Colour kVeskMidGreyColour{0xffa0a0a0};
const juce::Colour kVeskWarmDarkColour{0xff3a3232};
const juce::Colour kVeskBackgroundColour{0xff2e2d2c};
const juce::Colour kVeskAccentRedColour{0xff884c4f};
const juce::Colour kVeskYellowColour{0xffffff00};

const juce::Colour kVeskDarkerBackgroundColour{kVeskBackgroundColour.withMultipliedBrightness (0.7f)};
const juce::Colour kVeskMeterColour{juce::Colour (0xffa08020).withMultipliedBrightness (1.5f)};

juce::CriticalSection kComponentPropertiesWindowLock;
} // namespace vesk
