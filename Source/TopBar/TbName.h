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

    /** The outline and the name; with a change the host has not heard, a red square at the left
        (7 x 7 pixels, 4 from the left edge, centred in height) and the name followed by what the
        user can do about it. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Shows whether a change of the session has not reached the host yet (repaints when that
        changes). */
    void setUnheardChange (bool isUnheard);
    bool showsUnheardChange() const noexcept { return unheardChange; }

    /** The text after the name while a change is unheard. */
    static const juce::String unheardText;

    /** The name shown. */
    const juce::String& getPresetName() const noexcept { return presetName; }

private:
    juce::String presetName;
    bool unheardChange = false;
};
