/*
 * Ties a rotary slider to a look-and-feel it owns, and keeps the style that this look-and-feel
 * reads at each paint.
 */
#include "Knob.h"

#include <vesk_plugin/toolkit/KnobLaf.h>

namespace vesk
{
// Each field takes part, because KnobLaf uses this comparison to decide whether its cached shapes
// still hold.
bool Knob::Style::operator== (const Style& o) const
{
    return innerInset == o.innerInset && pointerWidthFactor == o.pointerWidthFactor && arcWidth == o.arcWidth && shadingOpacity == o.shadingOpacity
           && castShadowLength == o.castShadowLength && knurled == o.knurled && softShading == o.softShading && accentColour == o.accentColour
           && bodyColour == o.bodyColour && tickColour == o.tickColour && showValueArc == o.showValueArc && arcScale == o.arcScale;
}

Knob::Knob()
    : lookAndFeel (std::make_unique<KnobLaf>())
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setLookAndFeel (lookAndFeel.get());
}

Knob::~Knob()
{
    // Detached first, since the member is destroyed before the slider base class.
    setLookAndFeel (nullptr);
}

void Knob::setStyle (const Style& newStyle)
{
    style = newStyle;
    repaint();
}
} // namespace vesk
