#pragma once

#include <CommonSource/Audio/TessivDSP.h>

namespace sonaplex::bench
{
/** Collects what voices report, to explain a load that never finished. */
struct VoiceLoadReports : sonaplex::audio::TessivDSP::Listener
{
    void loadingStateChanged (bool, int) override {}
    void audioFilesMissing (int voice, const juce::String& name, const sonaplex::audio::LoadReport::MissingFiles&, bool) override { messages.add ("voice " + juce::String (voice) + ": audio files missing in " + name); }
    void loadErrorReported (const juce::String& line, const juce::String& message) override { messages.add (line + ": " + message); }

    juce::StringArray messages;
};
} // namespace sonaplex::bench
