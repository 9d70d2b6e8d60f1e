#include "PanelTab.h"

#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
OnOffPanelButton::OnOffPanelButton()
    : juce::Button ("OnOffPanelButton")
{
    setClickingTogglesState (true);
}

void OnOffPanelButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto fill = getToggleState() ? juce::Colour (0xffffff00) : juce::Colour (0xff202020);
    g.setColour (fill);
    g.fillEllipse (area);
    g.setColour (fill.withMultipliedBrightness (0.8f));
    g.drawEllipse (area, 1.5f);
}

PanelTab::PanelTab()
    : juce::Button ({})
    , font (getSharedStandardFont (0.0f))
{
    setClickingTogglesState (true);
}

PanelTab::~PanelTab() = default;

void PanelTab::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void PanelTab::setCorners (bool topLeft, bool bottomLeft)
{
    corners = {topLeft, false, bottomLeft, true};
    repaint();
}

void PanelTab::setLamp (bool shown, const juce::String& colourName)
{
    lampShown = shown;
    lampColour = juce::Colours::findColourForName (colourName, juce::Colours::white);
    setTextAndLayout (getButtonText());
}

void PanelTab::setShowOnOffButton (bool shown)
{
    onOff.reset();

    if (shown)
    {
        onOff = std::make_unique<OnOffPanelButton>();
        onOff->addListener (this);
        addAndMakeVisible (*onOff);
    }

    setTextAndLayout (getButtonText());
}

void PanelTab::setShowCloseButton (bool shown)
{
    close.reset();

    if (shown)
    {
        close = std::make_unique<CloseButton>();
        close->addListener (this);
        addAndMakeVisible (*close);
    }

    setTextAndLayout (getButtonText());
}

void PanelTab::setOnOffState (bool on)
{
    if (onOff != nullptr)
        onOff->setToggleState (on, juce::dontSendNotification);
}

void PanelTab::setTextAndLayout (const juce::String& text)
{
    setButtonText (text);

    const auto h = getHeight();
    const auto s = h - 6;
    auto x = 3;

    if (close != nullptr)
    {
        close->setBounds (3, 3, s, s);
        x = h;
    }

    if (lampShown)
    {
        lampArea = {x, 3, s, s};
        x += s + 3;
    }

    if (onOff != nullptr)
    {
        onOff->setBounds (x, 3, s, s);
        x += s + 3;
    }

    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    textArea = {x, 0, textWidth, h};
    setSize (x + textWidth + 3, h);
}

void PanelTab::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, w, selected ? h : h - 1.0f, 4.0f, 4.0f, corners[0], corners[1], corners[2], corners[3]);
    g.setColour (juce::Colour (0xffa0a0a0).withMultipliedBrightness (selected ? 0.8f : 0.6f));
    g.fillPath (shape);

    g.setFont (font);
    g.setColour (isEnabled() ? juce::Colours::black : juce::Colour (0xff202020));
    g.drawText (getButtonText(), textArea.translated (0, selected ? 0 : -1), juce::Justification::centred, false);

    if (lampShown)
    {
        const auto lamp = lampArea.toFloat().reduced (1.0f).translated (0.0f, selected ? 0.0f : -1.0f);
        g.setColour (selected ? lampColour : lampColour.withMultipliedBrightness (0.1f));
        g.fillEllipse (lamp);

        if (selected)
        {
            g.setColour (lampColour.withMultipliedBrightness (0.8f));
            g.drawEllipse (lamp, 1.5f);
        }
    }
}

void PanelTab::clicked()
{
    if (selected && onOff != nullptr)
        onOff->setToggleState (!onOff->getToggleState(), juce::sendNotificationSync);

    if (onTabClicked)
        onTabClicked();
}

void PanelTab::buttonClicked (juce::Button* b)
{
    if (b == onOff.get())
    {
        if (onEnableChanged)
            onEnableChanged (onOff->getToggleState());
    }
    else if (b == close.get())
    {
        if (onClose)
            onClose();
    }
}
} // namespace vesk
