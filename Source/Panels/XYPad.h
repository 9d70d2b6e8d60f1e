#pragma once

#include <vesk_plugin/toolkit/ParameterGesture.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <array>

class UsageAnalytics;

/** The square pad that places the mix point between the four voices: a drag writes "padValueX"
    and "padValueY" (0..1, y upwards), reaching the host as one change gesture on both from mouse
    down to mouse up, and the handle follows the store back. Message thread. */
class XYPad : public juce::Component,
              public vesk::XmlComponentInterface
{
public:
    /** The pad on the hosting object's construction context (the main view's definition). */
    explicit XYPad (const vesk::ObjConfig& config);

    juce::Component* getComponent() override { return this; }

    /** Follows both attributes (registered once) and shows their stored values. */
    void configure() override;

    /** Opens the drag's change gesture and moves the point there. */
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    /** Ends the drag's change gesture and reports the last position as two usage events with six
        decimals. */
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The position shown, each 0..1 with y upwards. */
    juce::Point<float> getDisplayPosition() const noexcept { return {displayX, displayY}; }

    /** The last position the mouse produced. */
    juce::Point<float> getDragPosition() const noexcept { return {dragX, dragY}; }

    /** The handle's diameter in pixels. */
    static constexpr float handleSize = 17.0f;

private:
    void moveTo (juce::Point<float> position);
    void showStoredValue (float& target, const juce::var& value);
    void paintBackground (juce::Graphics& g, float width, float height) const;

    float padWidth = 0.0f, padHeight = 0.0f;
    float displayX = 0.5f, displayY = 0.5f;
    float dragX = 0.0f, dragY = 0.0f;
    const juce::String attributeX{"padValueX"}, attributeY{"padValueY"};
    std::array<juce::Image, 4> quadrantImages;
    juce::Image background;
    UsageAnalytics* analytics;
    vesk::ParameterGesture dragGesture;
    bool isFollowingStore = false;

    JUCE_DECLARE_NON_COPYABLE (XYPad)
};
