/*
 * Declares a stateless component without children, whose paint override is its only behaviour.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain opaque black filler. */
class BackgroundArea : public juce::Component
{
public:
    BackgroundArea() = default;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE (BackgroundArea)
};
