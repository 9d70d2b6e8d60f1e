// A module with its own copy of the framework, as a plug-in has, for the tests that unload it
// while its log writer's thread runs, or is held inside a write as on a stalled disk.
#include <vesk_core/utils/LogWriter.h>

#include <juce_events/juce_events.h>

namespace
{
juce::WaitableEvent writerHeld{true};
juce::WaitableEvent writerLetGo{true};
} // namespace

/** Queues text for the file at path through the module's log writer and waits until it is
    written; false when it was not within a minute. */
extern "C" __attribute__ ((visibility ("default"))) bool logThroughModule (const char* path, const char* text)
{
    static auto& queue = vesk::LogWriter::addQueue ({});
    return vesk::LogWriter::add (queue, juce::File (juce::CharPointer_UTF8 (path)), juce::CharPointer_UTF8 (text))
           && vesk::LogWriter::waitUntilWritten (queue, 60000);
}

/** Starts JUCE's GUI layer as an instance does and queues text for the file at path, whose write
    holds the writer's thread as a stalled disk would until letTheWriterGo(); true once it is held,
    within a minute. */
extern "C" __attribute__ ((visibility ("default"))) bool holdTheWriterWriting (const char* path, const char* text)
{
    juce::initialiseJuce_GUI();
    vesk::LogWriter::setDiskCallGateForTests ([]
                                              {
                                                  writerHeld.signal();
                                                  writerLetGo.wait(); });
    static auto& queue = vesk::LogWriter::addQueue ({});
    return vesk::LogWriter::add (queue, juce::File (juce::CharPointer_UTF8 (path)), juce::CharPointer_UTF8 (text)) && writerHeld.wait (60000);
}

/** Starts JUCE's GUI layer, writes first into the file at path, shuts the layer down again, as
    the deletion of a plug-in's last instance does, and then queues text, whose write holds the
    writer's thread as a stalled disk would until letTheWriterGo(); true once it is held, within
    a minute. */
extern "C" __attribute__ ((visibility ("default"))) bool holdTheWriterAfterShutdown (const char* path, const char* first, const char* text)
{
    juce::initialiseJuce_GUI();
    static auto& queue = vesk::LogWriter::addQueue ({});
    const auto file = juce::File (juce::CharPointer_UTF8 (path));
    if (!vesk::LogWriter::add (queue, file, juce::CharPointer_UTF8 (first)) || !vesk::LogWriter::waitUntilWritten (queue, 60000))
        return false;
    juce::shutdownJuce_GUI();
    vesk::LogWriter::setDiskCallGateForTests ([]
                                              {
                                                  writerHeld.signal();
                                                  writerLetGo.wait(); });
    return vesk::LogWriter::add (queue, file, juce::CharPointer_UTF8 (text)) && writerHeld.wait (60000);
}

/** Shuts JUCE's GUI layer down, as the deletion of a plug-in's last instance does. */
extern "C" __attribute__ ((visibility ("default"))) void endGuiLayer()
{
    juce::shutdownJuce_GUI();
}

/** Lets the writer held by holdTheWriterWriting go on. */
extern "C" __attribute__ ((visibility ("default"))) void letTheWriterGo()
{
    vesk::LogWriter::setDiskCallGateForTests ({});
    writerLetGo.signal();
}

