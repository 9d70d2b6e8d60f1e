#include "XciButton.h"

#include <vesk_core/objects/ColourFromVar.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XciButton, "button");

XciButton::XciButton (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
    , button (std::make_unique<PushButton>())
    , handler (*config.router)
{
    button->addListener (this);

    definition.onBoundValueChange ("value", [this] (const juce::var& v)
                                   { valueChanged (v); });
    definition.onBoundValueChange ("enable", [this] (const juce::var& v)
                                   { button->setAlpha ((bool) v ? 1.0f : 0.5f); });
    definition.onBoundValueChange ("colour", [this] (const juce::var& v)
                                   { colourChanged (v); });

    definition.declareAttribute ("type", 1, "What style of button should we use?");
    definition.declareAttribute ("led_style", 0, "What style of LED should we use?");
    definition.declareAttribute ("message", "", "Specify the message that should be sent when this button is clicked, if any.");
    definition.declareAttribute ("flash_on_message", "", "Specify a message that will cause this button to flash");
    definition.declareAttribute ("trigger_on_mouse_down", false, "Like it says");
    definition.declareAttribute ("toggle", true, "Clicking toggles state");
    definition.declareAttribute ("increment", false, "Increment the value when the button is pressed");
    definition.declareAttribute ("decrement", false, {});
    definition.declareAttribute ("font", "", "Which font to use");
    definition.declareAttribute ("flashes_red_when_off", false, {});
}

XciButton::~XciButton()
{
    stopTimer();
    button->removeListener (this);
}

void XciButton::configure()
{
    const auto buttonText = definition.getProperty ("button_text").toString();
    const auto newText = buttonText.isNotEmpty() ? buttonText : definition.getProperty ("name").toString();

    if (newText != button->getButtonText())
    {
        button->setButtonText (newText);
        button->repaint();
    }

    flashRedWhenOff = (bool) definition.getProperty ("flashes_red_when_off");

    button->style.shape = (int) definition.getProperty ("type");
    button->resized();

    clickMessage = definition.getProperty ("message").toString();
    button->setClickingTogglesState ((bool) definition.getProperty ("toggle"));

    button->style.ledStyle = (int) definition.getProperty ("led_style");
    button->resized();

    if (const auto colour = definition.getProperty ("colour"); colour.isString())
    {
        button->style.ledColour = juce::Colours::findColourForName (colour.toString(), juce::Colour (0xffff0000));
        button->resized();
    }

    button->setTriggeredOnMouseDown ((bool) definition.getProperty ("trigger_on_mouse_down"));

    if (const auto font = definition.getProperty ("font"); font.isString() && font.toString().isNotEmpty())
    {
        button->style.font = juce::Font (font.toString(), "Regular", 11.0f).withHorizontalScale (1.0f).withExtraKerningFactor (0.0f);
        button->repaint();
    }

    // One registration per address: configure runs on every attachment, and each router
    // registration would otherwise run the flash once more.
    flashAddress = definition.getProperty ("flash_on_message").toString();

    if (flashAddress.isNotEmpty() && !flashAddressesHeard.contains (flashAddress))
    {
        flashAddressesHeard.add (flashAddress);
        handler.addHandler (flashAddress, [this, address = flashAddress] (const Msg&)
                            {
                                if (address == flashAddress)
                                    flash(); });
    }
}

void XciButton::buttonClicked (juce::Button*)
{
    if (clickMessage.isNotEmpty())
    {
        auto& router = config.router->getRouter();
        router.sendMessage (Msg{router.getMessageId (clickMessage), juce::var()});
        return;
    }

    if ((bool) definition.getProperty ("toggle"))
        definition.setBoundValue ("value", button->getToggleState() ? 1.0 : 0.0);
    else if ((bool) definition.getProperty ("increment"))
        definition.setBoundValue ("value", (int) definition.getBoundValue ("value") + 1);
    else if ((bool) definition.getProperty ("decrement"))
        definition.setBoundValue ("value", (int) definition.getBoundValue ("value") - 1);
}

void XciButton::valueChanged (const juce::var& v)
{
    if (!(bool) definition.getProperty ("toggle"))
        return;

    button->setToggleState ((bool) v, juce::dontSendNotification);

    if (!flashRedWhenOff)
        return;

    if (!(bool) v)
    {
        button->style.ledColour = juce::Colour (0xffff0000);
        button->resized();
        button->ledOverride = true;
        button->repaint();
        startTimer (500);
    }
    else
    {
        button->style.ledColour = juce::Colours::findColourForName (v.getProperty ("colour", {}).toString(), juce::Colour (0xffffff00));
        button->resized();
        stopTimer();
    }
}

void XciButton::colourChanged (const juce::var& v)
{
    if (v.isVoid())
    {
        button->ledOverride = false;
        button->repaint();
        return;
    }

    button->ledOverride = true;
    button->repaint();
    button->style.ledColour = colourFromVar (v);
    button->resized();
}

void XciButton::flash()
{
    button->setToggleState (true, juce::dontSendNotification);
    startTimer (125);
}

void XciButton::timerCallback()
{
    if (!flashRedWhenOff)
    {
        button->setToggleState (false, juce::dontSendNotification);
        stopTimer();
        return;
    }

    button->ledOverride = !button->ledOverride;
    button->repaint();
}
} // namespace vesk
