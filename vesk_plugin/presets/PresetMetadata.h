#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** The "__metadata" child of one preset tree (created when missing): the preset's name. */
class PresetMetadata
{
public:
    /** Finds the tree's "__metadata" child, appending one (no undo) when there is none. */
    explicit PresetMetadata (juce::ValueTree presetTree);

    /** The "name" property; "Untitled" when empty or missing. */
    juce::String getName() const;

    /** Sets the "name" property (no undo). */
    void setName (const juce::String& name);

    /** The "__metadata" node. */
    juce::ValueTree getNode() const { return node; }

private:
    juce::ValueTree node;
};
} // namespace vesk
