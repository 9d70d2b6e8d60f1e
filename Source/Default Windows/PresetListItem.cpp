/*
 * Draws one preset row with its dot, name and selection tint. The list reuses a row by giving it
 * another file and selection state, and the setters repaint it to match.
 */
#include "PresetListItem.h"

PresetListItem::PresetListItem (vesk::LibraryFile::Ptr entry, PresetManagerView& owner)
    : PresetFileOperations (std::move (entry), owner)
{
    setInterceptsMouseClicks (false, false);
}

PresetListItem::~PresetListItem() = default;

void PresetListItem::setFile (vesk::LibraryFile::Ptr newFile)
{
    file = std::move (newFile);
    repaint();
}

void PresetListItem::setSelected (bool isSelected)
{
    if (selected != isSelected)
    {
        selected = isSelected;
        repaint();
    }
}

void PresetListItem::paint (juce::Graphics& g)
{
    if (selected)
        g.fillAll (selectionColour.withAlpha (0.5f));

    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    g.fillEllipse (5.0f, 6.0f, 4.0f, 4.0f);

    // The name starts one pixel past a square as wide as the row is high: a row 23 high puts it at
    // x = 24, clear of the dot, which ends at 9.
    if (file != nullptr)
        g.drawText (file->getDisplayName(), getLocalBounds().withTrimmedLeft (getHeight() + 1), juce::Justification::centredLeft, false);
}
