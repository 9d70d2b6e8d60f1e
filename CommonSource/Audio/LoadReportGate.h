#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <set>

namespace sonaplex::audio
{
/**
    Lets the voices of the process tell a failure once: the same report (line and text) that
    another voice told a moment ago is not told again. The four voices loading one library meet
    the same failure, and so do the voices of an instance a host makes afresh to change its rate
    (with the state of the one it replaces). A voice that meets it again itself, in a later load,
    tells it again. Message thread.
*/
class LoadReportGate
{
public:
    /** The process's gate, which every plug-in instance's voices share. */
    static LoadReportGate& shared();

    /** Forgets every report told (tests that make the same failure again in a new instance). */
    void forget() { recent.clear(); }

    /** How long a report told by one voice keeps the others' identical ones quiet. */
    static constexpr double quietMs = 5000.0;

    /** Whether voice's report (voice: an id unique in the process) is to be told now (false:
        another voice told it a moment ago). */
    bool shouldTell (int voice, const juce::String& line, const juce::String& message, double nowMs);

private:
    struct Told
    {
        juce::String line, message;
        double atMs = 0.0;
        std::set<int> voices; // the voices that met it since it was told
    };
    std::deque<Told> recent;
};
} // namespace sonaplex::audio
