#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A small button showing a filled arrow, optionally framed. */
class ButtonWithSmallArrow : public juce::Button
{
public:
    /** direction: 0 up, 1 down, 2 left, 3 right. */
    explicit ButtonWithSmallArrow (int direction = 1, bool framed = false);

    int arrowDirection;
    bool framed;

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (ButtonWithSmallArrow)
};

/** A cross that closes something; its component name is "CloseButton". */
class CloseButton : public juce::Button
{
public:
    CloseButton();

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE (CloseButton)
};
} // namespace vesk
