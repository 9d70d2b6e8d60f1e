// A module with its own copy of the framework, as a plug-in has, for the tests that unload it
// while its log writer's thread runs.
#include <vesk_core/utils/LogWriter.h>

/** Queues text for the file at path through the module's log writer and waits until it is
    written; false when it was not within a minute. */
extern "C" __attribute__ ((visibility ("default"))) bool logThroughModule (const char* path, const char* text)
{
    static auto& queue = vesk::LogWriter::addQueue ({});
    return vesk::LogWriter::add (queue, juce::File (juce::CharPointer_UTF8 (path)), juce::CharPointer_UTF8 (text))
           && vesk::LogWriter::waitUntilWritten (queue, 60000);
}
