#include "ParameterIds.h"

const juce::StringArray kCompressorParameterIds{"Compressor_threshold", "Compressor_ratio", "Compressor_attack", "Compressor_release", "Compressor_postgain", "Compressor_mix"};

const juce::StringArray kVisualiserPropertyIds{"pSCOPE_IS_VISIBLE"};

const juce::StringArray kResponseTimeNames{"Slow", "Medium", "Fast"};

const juce::StringArray kDynamicInputControlNames{"Amplitude", "Frequency", "Bandwidth", "Variation"};
