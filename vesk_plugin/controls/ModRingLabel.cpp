#include "ModRingLabel.h"

#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/toolkit/ModulationSources.h>

namespace vesk
{
ModRingLabel::ModRingLabel (MessageRouterProxy* routerToUse)
    : juce::Button ({})
    , router (routerToUse)
{
}

ModRingLabel::~ModRingLabel()
{
    stopTimer();
}

void ModRingLabel::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    g.fillAll (juce::Colours::black.withAlpha (0.75f));
    g.setColour (isMouseOver ? colour : colour.withAlpha (0.8f));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (11.0f);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

bool ModRingLabel::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString() == "modchan";
}

void ModRingLabel::itemDropped (const SourceDetails&)
{
    triggerClick();
    startTimer (hideDelayMs);
}

void ModRingLabel::timerCallback()
{
    stopTimer();

    if (router != nullptr)
        sendModChanNotification (router->getRouter());
}

LabelBackground::LabelBackground (juce::Colour fill, bool squareRightEnd, bool squareLeftEnd)
    : fillColour (fill)
    , squareRight (squareRightEnd)
    , squareLeft (squareLeftEnd)
{
    setInterceptsMouseClicks (false, false);
}

void LabelBackground::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    g.setColour (fillColour);
    g.fillRoundedRectangle (7.0f, 4.0f, w - 14.0f, h - 8.0f, 5.0f);

    if (squareRight)
        g.fillRect (14.0f, 4.0f, w - 14.0f, h - 8.0f);

    if (squareLeft)
        g.fillRect (0.0f, 4.0f, 14.0f, h - 8.0f);
}
} // namespace vesk
