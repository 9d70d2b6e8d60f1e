// A module with its own copy of JUCE and of the disk looks, as a plug-in has, for the test that
// unloads it while one of its looks is stuck on a stalled disk (a FIFO nobody writes to).
#include <platform/DiskLook.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{
juce::WaitableEvent stuckLookStarted{true};
juce::WaitableEvent laterLookMade{true};
} // namespace

/** Starts JUCE's GUI layer as an instance does, posts a look that opens the FIFO at path for
    reading (which blocks until a writer comes), then a later look; true once both the stuck look
    has begun and the later one has been made, within timeoutMs each. */
extern "C" __attribute__ ((visibility ("default"))) bool lookAtStalledDisk (const char* path, int timeoutMs)
{
    juce::initialiseJuce_GUI();
    const std::string fifo (path);
    sonaplex::platform::DiskLook::post ([fifo]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            stuckLookStarted.signal();
                                            const auto fd = ::open (fifo.c_str(), O_RDONLY | O_CLOEXEC);
                                            if (fd >= 0)
                                                ::close (fd);
                                            return [] {}; });
    if (!stuckLookStarted.wait (timeoutMs))
        return false;
    sonaplex::platform::DiskLook::post ([]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            laterLookMade.signal();
                                            return {}; });
    return laterLookMade.wait (timeoutMs);
}

/** Shuts JUCE's GUI layer down, as the deletion of a plug-in's last instance does. */
extern "C" __attribute__ ((visibility ("default"))) void endGuiLayer()
{
    juce::shutdownJuce_GUI();
}
