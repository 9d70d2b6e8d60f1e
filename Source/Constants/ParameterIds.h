#pragma once

#include <juce_core/juce_core.h>

// Ordered name lists: users read members by position, so the order is part of the meaning.

/** Host parameter identifiers of the master compressor (parameters 44 to 49). */
extern const juce::StringArray kCompressorParameterIds;
/** Properties of a voice's library node. */
extern const juce::StringArray kLibraryPropertyIds;
/** Properties of a voice's engine-controls node. */
extern const juce::StringArray kVoiceControlPropertyIds;
/** Property of the visualiser-visibility node. */
extern const juce::StringArray kVisualiserPropertyIds;
/** Property of the active-voice node. */
extern const juce::StringArray kActiveVoicePropertyIds;
/** Names of the response modes, by the value of "pRESPONSE_TIME". */
extern const juce::StringArray kResponseTimeNames;
/** Properties of the non-automatable settings node (voice v's tab index is member 5 + v). */
extern const juce::StringArray kNonAutomatablePropertyIds;
/** Names of the four dynamic-input controls. */
extern const juce::StringArray kDynamicInputControlNames;
