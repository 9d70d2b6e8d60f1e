#pragma once

#include <vesk_plugin/store/StoreDefinitionInitalizer.h>

#include <juce_core/juce_core.h>

#include <array>

/** The plug-in's store definition: its user-interface objects and the 50 host parameters. */
class TessivDefinition final : public vesk::StoreDefinitionInitalizer
{
public:
    /** One host parameter slot. */
    struct ParameterSlot
    {
        int index;
        const char* identifier;
        const char* name;
        float minimum;
        float maximum;
        float defaultValue;
        float skew;
    };

    /** The 50 slots in the order they are bound (which is the order of the attribute children). */
    static const std::array<ParameterSlot, 50>& getParameterSlots();

    /** The identifier a slot is bound under (slots 16 to 19 come from the shared
        dynamic-input list; empty when that list is too short). */
    static juce::String getIdentifier (const ParameterSlot& slot);

    /** The ownership and legal notice shown by the about, missing-database and version windows. */
    static juce::String getLegalText();

    /** Writes the top bar, the main view with the 50 parameter bindings, and the hidden windows. */
    void initialise (vesk::Store& store) override;
};
