#pragma once

#include <juce_core/juce_core.h>

// The properties of the store's nodes that the sound engine watches, read alike by the engine
// and by the plug-in above it, which keeps its other names in Source/Constants and takes these
// from here. Ordered name lists: users read members by position, so the order is part of the
// meaning. Shared constants of the plug-in's own, hence global and "k"-prefixed; saved sessions
// hold these names, so they never change.

/** Properties of a voice's library node. Member 7 is what the plug-in keeps of the library that
    loaded (LibraryIdentity::keptIdentity), never the user's choice. */
inline const juce::StringArray kLibraryPropertyIds{"pLIBRARY_PATH", "pDATABASE_NAME", "pPLAY_SAMPLE_STATE", "pSAMPLE_START_AND_END_POS", "pNUM_SAMPLES_IN_DATABASE", "pCURRENT_SAMPLERATE", "p_IS_LOADING_LIBRARY", "pLIBRARY_SOUNDS_IDENTITY"};
/** Properties of a voice's engine-controls node. */
inline const juce::StringArray kVoiceControlPropertyIds{"pRESPONSE_TIME", "p_TRANSIENT_ENGINE_IS_ON", "p_MAIN_ENGINE_IS_ON"};
/** Property of the active-voice node. */
inline const juce::StringArray kActiveVoicePropertyIds{"pACTIVE_VOICE_INDEX"};
/** Properties of the non-automatable settings node (voice v's tab index is member 5 + v). */
inline const juce::StringArray kNonAutomatablePropertyIds{"pButtonStateDynamicInputOn", "pButtonStateContinuousOn", "pButtonStateMidiModeOn", "AUTO_GAIN", "ON_OFF", "voiceTabIndex_0", "voiceTabIndex_1", "voiceTabIndex_2", "voiceTabIndex_3"};
