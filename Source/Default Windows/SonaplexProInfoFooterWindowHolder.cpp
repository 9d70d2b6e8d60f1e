/*
 * Shows a panel at a fixed height within a larger holder and fades the whole holder in and out.
 * The close button and outside callers both go through setVisible, whose flag lets the calls made
 * by the fade helpers reach the plain JUCE version instead of starting another fade.
 */
#include "SonaplexProInfoFooterWindowHolder.h"

#include <vesk_plugin/toolkit/ComponentFades.h>

namespace vesk
{
ClosePresetManagerButton::ClosePresetManagerButton()
    : juce::TextButton ("X")
{
}

void ClosePresetManagerButton::paint (juce::Graphics& g)
{
    // Replacing paint itself bypasses the look and feel, so no button background is drawn.
    g.setColour (juce::Colour (0xfffafa00));
    g.setFont (24.0f);
    g.drawText ("X", getLocalBounds(), juce::Justification::centred, false);
}
} // namespace vesk

namespace
{
const juce::Colour panelColour (0xff1d232a);
constexpr int fadeInMs = 150;
} // namespace

SonaplexProInfoFooterWindowHolder::SonaplexProInfoFooterWindowHolder()
{
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
}

SonaplexProInfoFooterWindowHolder::~SonaplexProInfoFooterWindowHolder()
{
    closeButton.removeListener (this);
}

void SonaplexProInfoFooterWindowHolder::setContent (juce::Component* newContent)
{
    content = newContent;

    if (content != nullptr)
        addAndMakeVisible (content);

    resized();
}

void SonaplexProInfoFooterWindowHolder::setVisible (bool shouldBeVisible)
{
    if (changingVisibility)
    {
        juce::Component::setVisible (shouldBeVisible);
        return;
    }

    const juce::ScopedValueSetter<bool> guard (changingVisibility, true);

    if (shouldBeVisible)
    {
        // A holder already fully shown is not faded again, which would make it flicker; one still
        // partly transparent is.
        if (!(isVisible() && getAlpha() >= 1.0f))
            vesk::fadeInComponent (this, fadeInMs);

        toFront (true);
    }
    else
    {
        vesk::fadeOutComponent (this);
    }
}

void SonaplexProInfoFooterWindowHolder::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle ({0.0f, panelTop, w, panelHeight}, 2.0f, 0.5f);
    g.setColour (panelColour);
    // The fill is inset by 2 pixels at the top and sides, but its bottom edge, 452 + 378, meets
    // the outline's at 830.
    g.fillRoundedRectangle ({2.0f, panelTop + 2.0f, w - 4.0f, panelHeight - 2.0f}, 2.0f);
}

void SonaplexProInfoFooterWindowHolder::resized()
{
    if (content == nullptr)
        return;

    const auto w = getWidth();
    content->setBounds (0, (int) panelTop, w, (int) panelHeight);
    closeButton.setBounds (w - 30, (int) panelTop + 10, 30, 30);
    // Content set after construction would otherwise cover the button.
    closeButton.toFront (false);
}

void SonaplexProInfoFooterWindowHolder::buttonClicked (juce::Button*)
{
    setVisible (false);
}
