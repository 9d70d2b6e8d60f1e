#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vantric
{
/** The small disc on a knob's rim that sets a variation amount (0..1) by vertical drags and
    resets it on a double-click. Message thread only. */
class ModulationAmountComp : public juce::Component
{
public:
    /** Told of every new amount. */
    class Listener
    {
    public:
        /** The amount of source changed. */
        virtual void amountChanged (ModulationAmountComp* source, float amount) = 0;

    protected:
        ~Listener() = default;
    };

    ModulationAmountComp() = default;

    /** Adds a listener once; listeners are not owned. */
    void addListener (Listener* listener);

    /** Pixels of vertical drag that cover the whole amount. */
    void setDragSpan (float pixels) noexcept { dragSpan = pixels; }
    /** Pixels of vertical drag that cover the whole amount. */
    float getDragSpan() const noexcept { return dragSpan; }
    /** The amount, always within 0..1. */
    float getAmount() const noexcept { return amount; }

    void paint (juce::Graphics& g) override;
    /** Remembers the press height. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** Up adds, down subtracts |dy| / span (span x 20 while Ctrl is held); clamps and tells the listeners. */
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    /** Resets the amount to 0 and tells the listeners. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    void notifyListeners();

    std::vector<Listener*> listeners;
    int lastMouseY = 0;
    float amount = 0.0f;
    float dragSpan = 0.0f;
    float fineFactor = 20.0f;

    JUCE_DECLARE_NON_COPYABLE (ModulationAmountComp)
};
} // namespace vantric
