#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corpusmaker
{
/** The window's header: background, logo, separator line and the program's title. */
class TopPanel final : public juce::Component
{
public:
    TopPanel();

    void paint (juce::Graphics& g) override;

private:
    juce::Image header;
    juce::Image separator;
    juce::Image logo;
    juce::Typeface::Ptr typeface;
};
} // namespace corpusmaker
