#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** The "__metadata" child of one preset tree (created when missing): the preset's name, and
    where the preset stands in its target's library. */
class PresetMetadata
{
public:
    /** Finds the tree's "__metadata" child, appending one (no undo) when there is none. */
    explicit PresetMetadata (juce::ValueTree presetTree);

    /** The "name" property; "Untitled" when empty or missing. */
    juce::String getName() const;

    /** Sets the "name" property (no undo). */
    void setName (const juce::String& name);

    /** The "name" property as stored: empty when missing. */
    juce::String getStoredName() const;

    /** The "place" property: where the preset stands in its target's library
        (ConfigurationTarget::getPlaceText); empty when missing. */
    juce::String getPlace() const;

    /** Sets the "place" property, or removes it for an empty place (no undo). */
    void setPlace (const juce::String& place);

    /** The "__metadata" node. */
    juce::ValueTree getNode() const { return node; }

private:
    juce::ValueTree node;
};
} // namespace vesk
