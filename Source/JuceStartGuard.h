#pragma once

namespace sonaplex
{
/** Holds JUCE's plug-in message thread (starting it if it is not running) until the last of
    JUCE's initialisers goes, just before JUCE shuts down. For a module's making, called while it
    holds an initialiser; the VST3 and LV2 modules only (JuceStartGuard.cpp). */
void holdJuceMessageThread();
} // namespace sonaplex
