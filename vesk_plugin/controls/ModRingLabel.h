#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
class MessageRouterProxy;

/** The source label of one modulation ring: a click (or a "modchan" drop, which clicks it)
    assigns the selected source; 350 ms after a drop it tells every slider to hide its labels. */
class ModRingLabel : public juce::Button,
                     public juce::DragAndDropTarget,
                     private juce::Timer
{
public:
    /** How long after a drop the labels hide. */
    static constexpr int hideDelayMs = 350;

    /** A label that talks through the proxy's router (not owned; may be null). */
    explicit ModRingLabel (MessageRouterProxy* router);
    ~ModRingLabel() override;

    juce::Colour colour{0xff555555};
    juce::String text;

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void timerCallback() override;

    MessageRouterProxy* router;

    JUCE_DECLARE_NON_COPYABLE (ModRingLabel)
};

/** A rounded plate behind a caption label, optionally squared at either end. */
class LabelBackground : public juce::Component
{
public:
    LabelBackground (juce::Colour fill, bool squareRightEnd, bool squareLeftEnd);

    juce::Colour fillColour;
    bool squareRight, squareLeft;

    void paint (juce::Graphics&) override;
};
} // namespace vesk
