#pragma once

#include <platform/SystemFontGlyphs.h>
#include <vesk_plugin/toolkit/SmallButtons.h>

#include <functional>
#include <memory>

namespace vesk
{
/** A panel's round on/off switch: yellow when on. */
class OnOffPanelButton : public juce::Button
{
public:
    OnOffPanelButton();
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
};

/** A panel's title tab: its name, and optionally a close button, a lamp and an on/off switch
    in front of it; it sizes its width to its text, again when the machine's glyphs for it come. */
class PanelTab : public juce::Button,
                 public juce::Button::Listener,
                 private sonaplex::platform::SystemFontGlyphs::Listener
{
public:
    PanelTab();
    ~PanelTab() override;

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    /** Rounds the top-left and bottom-left corners as given; top-right never, bottom-right always. */
    void setCorners (bool topLeft, bool bottomLeft);
    /** The rounded corners: top-left, top-right, bottom-left, bottom-right. */
    std::array<bool, 4> getCorners() const noexcept { return corners; }
    /** Shows the lamp in the named colour (white for an unknown name). */
    void setLamp (bool shown, const juce::String& colourName);
    void setShowOnOffButton (bool shown);
    void setShowCloseButton (bool shown);
    /** Sets the switch without notification. */
    void setOnOffState (bool on);
    void setOnTabClicked (std::function<void()> callback) { onTabClicked = std::move (callback); }
    void setOnEnableChanged (std::function<void (bool)> callback) { onEnableChanged = std::move (callback); }
    void setOnClose (std::function<void()> callback) { onClose = std::move (callback); }
    /** Sets the text and lays the tab out, keeping its position. */
    void setTextAndLayout (const juce::String& text);

    OnOffPanelButton* getOnOffButton() const noexcept { return onOff.get(); }
    CloseButton* getCloseButton() const noexcept { return close.get(); }
    bool isLampShown() const noexcept { return lampShown; }
    juce::Rectangle<int> getLampArea() const noexcept { return lampArea; }
    juce::Colour getLampColour() const noexcept { return lampColour; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void clicked() override;
    void buttonClicked (juce::Button*) override;

private:
    void machineGlyphsCame() override { setTextAndLayout (getButtonText()); }

    std::array<bool, 4> corners{true, false, false, true};
    bool selected = true;
    bool lampShown = false;
    juce::Rectangle<int> lampArea;
    juce::Colour lampColour = juce::Colours::white;
    juce::Font font;
    juce::Rectangle<int> textArea;
    std::unique_ptr<CloseButton> close;
    std::unique_ptr<OnOffPanelButton> onOff;
    std::function<void()> onTabClicked;
    std::function<void (bool)> onEnableChanged;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE (PanelTab)
};
} // namespace vesk
