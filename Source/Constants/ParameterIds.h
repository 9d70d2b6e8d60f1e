#pragma once

#include <CommonSource/Audio/NodePropertyIds.h>
#include <juce_core/juce_core.h>

// Ordered name lists: users read members by position, so the order is part of the meaning. The
// properties of the nodes the sound engine watches are the engine's (NodePropertyIds.h).

/** Host parameter identifiers of the master compressor (parameters 44 to 49). */
extern const juce::StringArray kCompressorParameterIds;
/** Property of the visualiser-visibility node. */
extern const juce::StringArray kVisualiserPropertyIds;
/** Names of the response modes, by the value of "pRESPONSE_TIME". */
extern const juce::StringArray kResponseTimeNames;
/** Names of the four dynamic-input controls. */
extern const juce::StringArray kDynamicInputControlNames;
