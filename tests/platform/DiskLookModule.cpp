// A module with its own copy of JUCE and of the disk looks, as a plug-in has, for the test that
// unloads it while one of its looks is stuck on a stalled disk (a FIFO nobody writes to).
#include <platform/DiskLook.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> isStuckLookStarted{false};
std::atomic<bool> isLaterLookMade{false};

bool waitFor (const std::atomic<bool>& flag, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!flag.load())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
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
                                            isStuckLookStarted = true;
                                            const auto fd = ::open (fifo.c_str(), O_RDONLY | O_CLOEXEC);
                                            if (fd >= 0)
                                                ::close (fd);
                                            return [] {}; });
    if (!waitFor (isStuckLookStarted, timeoutMs))
        return false;
    sonaplex::platform::DiskLook::post ([]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            isLaterLookMade = true;
                                            return {}; });
    return waitFor (isLaterLookMade, timeoutMs);
}

/** Shuts JUCE's GUI layer down, as the deletion of a plug-in's last instance does. */
extern "C" __attribute__ ((visibility ("default"))) void endGuiLayer()
{
    juce::shutdownJuce_GUI();
}
