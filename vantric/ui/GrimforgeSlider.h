#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantric
{
/** The rotary slider inside a GrimforgeKnob: with the variation range on, an Alt-press and
    Alt-drag go to its listeners instead of turning it. Message thread only. */
class GrimforgeSlider : public juce::Slider
{
public:
    /** Told of Alt-presses and Alt-drags while the variation range is on. */
    class Listener
    {
    public:
        virtual void altMouseDown (const juce::MouseEvent& e) = 0;
        virtual void altMouseDrag (const juce::MouseEvent& e) = 0;

    protected:
        ~Listener() = default;
    };

    explicit GrimforgeSlider (bool variationEnabled);

    /** Adds a listener once; listeners are not owned. */
    void addListener (Listener* listener);
    /** Takes the listener off the list. */
    void removeListener (Listener* listener);

    using juce::Slider::addListener;
    using juce::Slider::removeListener;

    /** Whether Alt-gestures set the variation amount. */
    bool isVariationEnabled() const noexcept { return variationEnabled; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    std::vector<Listener*> variationListeners;
    const bool variationEnabled;

    JUCE_DECLARE_NON_COPYABLE (GrimforgeSlider)
};
} // namespace vantric
