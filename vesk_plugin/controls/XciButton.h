#pragma once

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/PushButton.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

namespace vesk
{
/** Type "button": a push button that toggles, increments or decrements a store value or sends a
    message when clicked; its LED follows the value, can take a colour from the store, flashes
    for 125 ms on a message, and can blink red every 500 ms while the value is off. */
class XciButton : public XmlComponentInterface,
                  public juce::Button::Listener,
                  private juce::Timer
{
public:
    explicit XciButton (ObjConfig& config);
    /** Takes the message handler off the router, deletes the button, stops the timer. */
    ~XciButton() override;

    juce::Component* getComponent() override { return button.get(); }
    void configure() override;
    void buttonClicked (juce::Button*) override;

    /** The push button. */
    PushButton& getButton() noexcept { return *button; }
    /** Whether the LED blinks red while the value is off. */
    bool flashesRedWhenOff() const noexcept { return flashRedWhenOff; }

private:
    void timerCallback() override;
    void valueChanged (const juce::var& value);
    void colourChanged (const juce::var& value);
    void flash();

    std::unique_ptr<PushButton> button;
    juce::String clickMessage;
    bool flashRedWhenOff = false;
    juce::String flashAddress;
    juce::StringArray flashAddressesHeard;
    AutoMessageHandler<MessageRouterProxy> handler;

    JUCE_DECLARE_NON_COPYABLE (XciButton)
};
} // namespace vesk
