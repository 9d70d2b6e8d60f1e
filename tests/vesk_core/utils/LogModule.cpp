// A module with its own copy of the framework, as a plug-in has, for the tests that unload it
// while its log writer's thread runs, or once it watched the process's end.
#include <vesk_core/messaging/ProcessEnd.h>
#include <vesk_core/utils/LogWriter.h>

/** Queues text for the file at path through the module's log writer and waits until it is
    written; false when it was not within a minute. */
extern "C" __attribute__ ((visibility ("default"))) bool logThroughModule (const char* path, const char* text)
{
    static auto& queue = vesk::LogWriter::addQueue ({});
    return vesk::LogWriter::add (queue, juce::File (juce::CharPointer_UTF8 (path)), juce::CharPointer_UTF8 (text))
           && vesk::LogWriter::waitUntilWritten (queue, 60000);
}

/** Watches the end of the process as each instance of a plug-in does, count times; returns
    whether the end has not begun. */
extern "C" __attribute__ ((visibility ("default"))) bool watchTheEnd (int count)
{
    for (int i = 0; i < count; ++i)
        vesk::ProcessEnd::watch();
    return !vesk::ProcessEnd::hasBegun();
}
