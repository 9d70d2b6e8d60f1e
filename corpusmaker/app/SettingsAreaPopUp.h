#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corpusmaker
{
/** The dimming overlay that covers the settings area until a folder is chosen. */
class SettingsAreaPopUp final : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};
} // namespace corpusmaker
