#pragma once

#include <vesk_plugin/toolkit/SliderVK.h>

namespace vesk
{
class FaderLaf;

/** A vertical fader drawn by its own FaderLaf. */
class Fader : public SliderVK
{
public:
    /** A vertical fader. */
    Fader();
    /** Detaches and deletes its look-and-feel. */
    ~Fader() override;

    /** The cap. */
    juce::Colour faderColour = juce::Colours::darkgrey;
    /** The cap's centre line. */
    juce::Colour lineColour{0xffa0a0a0};
    /** The level in the slot. */
    juce::Colour levelColour = juce::Colours::yellow;

    /** The fader's own look-and-feel. */
    FaderLaf& getFaderLaf() noexcept { return *lookAndFeel; }

private:
    std::unique_ptr<FaderLaf> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (Fader)
};
} // namespace vesk
