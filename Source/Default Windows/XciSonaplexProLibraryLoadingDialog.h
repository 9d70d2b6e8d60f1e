#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

/**
    The overlay over the editor's lower part while libraries load (type
    "sonaplex_pro_library_loading_dialog"): a dimmed backdrop and a box reading "LOADING LIBRARY"
    beside an arc of 288 degrees that turns a step every 5 ms (a turn in 2.5 s). Message 8008 with
    a value that reads true shows it and sends "toggleOsc" "ShowLoadingWindow"; false, a number 0
    or no value hides it and sends "libraryLoaded" true; other payloads are ignored. There is no
    time-out: it stays until 8008 false.

    Draws its own frame. Message thread only.
*/
class XciSonaplexProLibraryLoadingDialog : public vesk::XmlComponentInterface,
                                           public juce::Component,
                                           public juce::Timer
{
public:
    explicit XciSonaplexProLibraryLoadingDialog (vesk::ObjConfig& config);
    ~XciSonaplexProLibraryLoadingDialog() override;

    juce::Component* getComponent() override { return this; }
    /** Hides the window and brings it to the front without taking the focus. */
    void configure() override;

    /** Shows the window and (re)starts the arc. */
    void libraryLoadingStarted();
    /** Hides the window and stops the arc. */
    void libraryLoadingFinished();

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** One step of the arc; repaints only its square. */
    void timerCallback() override;

    /** The arc's angle in radians; grows without wrapping. */
    float getSpinnerAngle() const noexcept { return spinnerAngle; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    juce::Rectangle<int> getLabelBounds() const noexcept { return labelBounds; }
    juce::Rectangle<int> getSpinnerBounds() const noexcept { return spinnerBounds; }

    /** The timer period and the angle added per tick (the single-precision 2 pi / 500). */
    static constexpr int tickMs = 5;
    static constexpr float angleStep = 0.012566371f;

private:
    const juce::Colour backgroundColour;
    const juce::Colour textColour;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    std::unique_ptr<juce::Drawable> background;
    const juce::DropShadow shadow;
    float spinnerAngle = 0.0f;
    juce::Rectangle<int> panelBounds, labelBounds, spinnerBounds;

    JUCE_DECLARE_NON_COPYABLE (XciSonaplexProLibraryLoadingDialog)
};
