#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A text button that draws only a yellow "X", whatever its state. */
class ClosePresetManagerButton : public juce::TextButton
{
public:
    ClosePresetManagerButton();

    void paint (juce::Graphics&) override;
};
} // namespace vesk

/** The about window's panel: a dark rounded panel 380 pixels high at 450 pixels below the
    holder's top, with a small "X" that hides it. The holder covers its whole bounds and takes the
    clicks there while shown, also above the panel. Fades in over 150 ms and out over 200 ms.
    Message thread. */
class SonaplexProInfoFooterWindowHolder : public juce::Component,
                                          public juce::Button::Listener
{
public:
    /** The panel's top edge within the holder. */
    static constexpr float panelTop = 450.0f;
    /** The panel's height. */
    static constexpr float panelHeight = 380.0f;

    SonaplexProInfoFooterWindowHolder();
    ~SonaplexProInfoFooterWindowHolder() override;

    /** Makes the component (not owned) the panel's content, added and visible, and lays out. */
    void setContent (juce::Component* newContent);

    /** The close button. */
    juce::Button& getCloseButton() noexcept { return closeButton; }

    /** Shows with a fade-in and brings the panel to the front; hides with a fade-out. */
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

private:
    bool changingVisibility = false;
    juce::Component* content = nullptr;
    vesk::ClosePresetManagerButton closeButton;

    JUCE_DECLARE_NON_COPYABLE (SonaplexProInfoFooterWindowHolder)
};
