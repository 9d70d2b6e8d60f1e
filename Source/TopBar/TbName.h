#pragma once

#include "TbItem.h"

/** The top bar's preset name: the current preset's name centred in an outline that never
    highlights, cut with an ellipsis when it does not fit. Component identifier "top_bar_name".
    Message thread. */
class TbName : public TbItem
{
public:
    TbName (XmlTopBar& bar, std::function<void()> action);

    /** Shows a new preset name (stored when it differs) and repaints either way; the
        component's own name stays. */
    void setName (const juce::String& newName) override;

    /** The outline and the name. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The name shown. */
    const juce::String& getPresetName() const noexcept { return presetName; }

private:
    juce::String presetName;
};
