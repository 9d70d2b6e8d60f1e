#pragma once

#include <vesk_plugin/common/LookAndFeelVK.h>

namespace vesk
{
/** Draws a Fader: a scale, a slot, the filled level and a grooved cap with a drop shadow. The
    geometry is worked out when the bounds change, the cap and level when the value does. */
class FaderLaf : public juce::LookAndFeel_V1
{
public:
    FaderLaf();
    ~FaderLaf() override;

    /** Draws nothing for a slider that is not a Fader. */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;

    /** None: the fader draws its own shadow under its cap. (JUCE's V1 look puts a drop-shadow
        effect on the whole slider, a second shadow that costs several milliseconds a paint.) */
    juce::ImageEffectFilter* getSliderEffect (juce::Slider&) override { return nullptr; }

    /** The framework's slider text box. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The cap's rectangle as last drawn. */
    juce::Rectangle<float> getCapArea() const noexcept { return cap; }
    /** The slot's rectangle as last drawn. */
    juce::Rectangle<float> getSlotArea() const noexcept { return slot; }
    /** The level's outline as last drawn. */
    const juce::Path& getLevelPath() const noexcept { return level; }

private:
    void buildGeometry (juce::Rectangle<int> bounds);
    void buildValueParts (float proportion);

    juce::SharedResourcePointer<LookAndFeelVK> framework;

    juce::Rectangle<int> lastBounds;
    float ix = 0, iy = 0, iw = 0, ih = 0, capHeight = 0, travel = 0;
    juce::Rectangle<float> cap, slot;
    juce::Path slotPath;
    float scale[11] = {};
    int grooves = 1;
    float grooveSpacing = 0;
    juce::Path capPath, level;
    juce::ColourGradient capGradient;
    juce::Colour gradientColour;
    float lastProportion = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (FaderLaf)
};
} // namespace vesk
