#pragma once

#include <juce_core/juce_core.h>

/** The visualiser's vertex shader (GLSL, no version line). */
extern const juce::String kVisualiserVertexShader;

/** The visualiser's fragment shader (GLSL 1.20). */
extern const juce::String kVisualiserFragmentShader;
