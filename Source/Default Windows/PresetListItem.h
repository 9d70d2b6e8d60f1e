#pragma once

#include "PresetFileOperations.h"

/** One row of the preset manager's list: a dot and the preset's name, highlighted when selected.
    It takes no clicks, so clicks, double clicks and drags reach the list's row. */
class PresetListItem : public juce::Component,
                       public PresetFileOperations
{
public:
    PresetListItem (vesk::LibraryFile::Ptr file, PresetManagerView& view);
    ~PresetListItem() override;

    /** Shows another preset. */
    void setFile (vesk::LibraryFile::Ptr newFile);
    /** Whether the row is drawn selected. */
    void setSelected (bool isSelected);
    /** Whether the row is drawn selected. */
    bool isSelected() const noexcept { return selected; }

    void paint (juce::Graphics&) override;

private:
    bool selected = false;
    const juce::Colour selectionColour{0xff9caab9};
};
