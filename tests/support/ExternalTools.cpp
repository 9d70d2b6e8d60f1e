#include "ExternalTools.h"

namespace sonaplex::test
{
ProcessResult runProcess (const juce::StringArray& arguments, int timeoutMs)
{
    juce::ChildProcess process;
    ProcessResult result;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
        result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}

juce::File sonicPiSample (const juce::String& name)
{
    return juce::File ("/usr/share/sonic-pi/samples").getChildFile (name + ".flac");
}
} // namespace sonaplex::test
