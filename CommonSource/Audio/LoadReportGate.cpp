#include "LoadReportGate.h"

namespace sonaplex::audio
{
LoadReportGate& LoadReportGate::shared()
{
    static LoadReportGate gate;
    return gate;
}

bool LoadReportGate::shouldTell (int voice, const juce::String& line, const juce::String& message, double nowMs)
{
    while (!recent.empty() && nowMs - recent.front().atMs >= quietMs)
        recent.pop_front();
    for (auto& told : recent)
    {
        if (told.line != line || told.message != message)
            continue;
        // The same voice again: a load of its own failed anew, which is told.
        if (told.voices.count (voice) > 0)
        {
            told.voices = {voice};
            told.atMs = nowMs;
            return true;
        }
        told.voices.insert (voice);
        return false;
    }
    recent.push_back ({line, message, nowMs, {voice}});
    return true;
}
} // namespace sonaplex::audio
