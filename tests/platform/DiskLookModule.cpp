// A module with its own copy of JUCE and of the disk looks, as a plug-in has, for the tests that
// unload it while its looks are stuck on a stalled disk (a FIFO nobody writes to).
#include <platform/DiskLook.h>
#include <platform/SystemFontGlyphs.h>

#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <memory>
#include <string>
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

/** Starts JUCE's GUI layer, as the making of a plug-in's first instance does. */
extern "C" __attribute__ ((visibility ("default"))) void startGuiLayer()
{
    juce::initialiseJuce_GUI();
}

/** Posts a look that opens the FIFO at path for reading, which blocks until a writer comes. 1
    once it has begun, 0 once it waits because maxLeftBehind threads of the module are inside
    looks (those left behind by earlier shutdowns too), -1 when neither came within timeoutMs. */
extern "C" __attribute__ ((visibility ("default"))) int postStuckLook (const char* path, int timeoutMs)
{
    using sonaplex::platform::DiskLook;
    const std::string fifo (path);
    auto began = std::make_shared<juce::WaitableEvent> (true);
    // Asked before the post: once the look is taken it counts itself among the busy before it
    // signals, so a count read after could not tell it from one that waits.
    const auto isEveryThreadHeld = DiskLook::getNumBusy() >= DiskLook::maxLeftBehind;
    DiskLook::post ([fifo, began]() -> DiskLook::Answer
                    {
                        began->signal();
                        const auto fd = ::open (fifo.c_str(), O_RDONLY | O_CLOEXEC);
                        if (fd >= 0)
                            ::close (fd);
                        return {}; });

    // With every thread the module may leave behind held, the look waits for one of them; else
    // it begins, on the current thread at once or on a fresh one once the look before it has
    // been stuck for stallMs.
    if (isEveryThreadHeld)
        return began->wait (0) ? 1 : 0;
    return began->wait (timeoutMs) ? 1 : -1;
}

/** The module's threads inside a look now, and the most it lets there be. */
extern "C" __attribute__ ((visibility ("default"))) int getNumBusy()
{
    return sonaplex::platform::DiskLook::getNumBusy();
}

extern "C" __attribute__ ((visibility ("default"))) int getMaxLeftBehind()
{
    return sonaplex::platform::DiskLook::maxLeftBehind;
}

/** Shuts JUCE's GUI layer down, as the deletion of a plug-in's last instance does. */
extern "C" __attribute__ ((visibility ("default"))) void endGuiLayer()
{
    juce::shutdownJuce_GUI();
}

namespace
{
struct FontLookHold
{
    std::mutex lock;
    std::condition_variable opened;
    bool isHeld = false;
    int numReached = 0;
};

FontLookHold& getFontLookHold()
{
    static auto* hold = new FontLookHold();
    return *hold;
}
} // namespace

/** Whether the machine's glyph for the character has been found; the first ask queues its look
    at the machine's fonts. */
extern "C" __attribute__ ((visibility ("default"))) bool isMachineGlyphFound (int character)
{
    using sonaplex::platform::SystemFontGlyphs;
    return SystemFontGlyphs::find ((juce::juce_wchar) character, false).number != SystemFontGlyphs::boxGlyph;
}

/** Holds the looks at the machine's fonts at their start, as a stalled home would, or lets them go. */
extern "C" __attribute__ ((visibility ("default"))) void holdFontLooks (bool shouldHold)
{
    using sonaplex::platform::DiskLook;
    auto& hold = getFontLookHold();
    {
        const std::lock_guard<std::mutex> guard (hold.lock);
        hold.isHeld = shouldHold;
    }
    hold.opened.notify_all();

    if (shouldHold)
        DiskLook::setGateForTests ([fonts = DiskLook::getLane ("system fonts")] (DiskLook::Lane lane)
                                   {
                                       if (lane != fonts)
                                           return;
                                       auto& held = getFontLookHold();
                                       std::unique_lock<std::mutex> guard (held.lock);
                                       ++held.numReached;
                                       held.opened.wait (guard, [&held]
                                                         { return !held.isHeld; }); });
}

/** Threads of the module inside a look of the machine's fonts or queued for one. */
extern "C" __attribute__ ((visibility ("default"))) int getNumFontLooksWaiting()
{
    using sonaplex::platform::DiskLook;
    return DiskLook::getLaneState (DiskLook::getLane ("system fonts")).numWaiting;
}

/** How many looks at the machine's fonts have reached the hold so far. */
extern "C" __attribute__ ((visibility ("default"))) int getNumFontLooksHeld()
{
    auto& hold = getFontLookHold();
    const std::lock_guard<std::mutex> guard (hold.lock);
    return hold.numReached;
}
