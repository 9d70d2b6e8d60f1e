#include "ParameterIds.h"

const juce::StringArray kCompressorParameterIds{"Compressor_threshold", "Compressor_ratio", "Compressor_attack", "Compressor_release", "Compressor_postgain", "Compressor_mix"};

const juce::StringArray kLibraryPropertyIds{"pLIBRARY_PATH", "pDATABASE_NAME", "pPLAY_SAMPLE_STATE", "pSAMPLE_START_AND_END_POS", "pNUM_SAMPLES_IN_DATABASE", "pCURRENT_SAMPLERATE", "p_IS_LOADING_LIBRARY"};

const juce::StringArray kVoiceControlPropertyIds{"pRESPONSE_TIME", "p_TRANSIENT_ENGINE_IS_ON", "p_MAIN_ENGINE_IS_ON"};

const juce::StringArray kVisualiserPropertyIds{"pSCOPE_IS_VISIBLE"};

const juce::StringArray kActiveVoicePropertyIds{"pACTIVE_VOICE_INDEX"};

const juce::StringArray kResponseTimeNames{"Slow", "Medium", "Fast"};

const juce::StringArray kNonAutomatablePropertyIds{"pButtonStateDynamicInputOn", "pButtonStateContinuousOn", "pButtonStateMidiModeOn", "AUTO_GAIN", "ON_OFF", "voiceTabIndex_0", "voiceTabIndex_1", "voiceTabIndex_2", "voiceTabIndex_3"};

const juce::StringArray kDynamicInputControlNames{"Amplitude", "Frequency", "Bandwidth", "Variation"};
