/*
 * Ties a vertical slider to a look-and-feel it owns, detached before that is deleted.
 */
#include "Fader.h"

#include <vesk_plugin/toolkit/FaderLaf.h>

namespace vesk
{
Fader::Fader()
    : lookAndFeel (std::make_unique<FaderLaf>())
{
    setSliderStyle (juce::Slider::LinearVertical);
    setLookAndFeel (lookAndFeel.get());
}

Fader::~Fader()
{
    setLookAndFeel (nullptr);
}
} // namespace vesk
