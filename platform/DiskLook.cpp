#include "DiskLook.h"

namespace sonaplex::platform
{
namespace
{
    // Never destroyed: the look thread may still be reading them while a host that calls exit()
    // with the plug-in loaded destroys the library's statics.
    std::mutex& gateLock = *new std::mutex;
    std::function<void()>& gate = *new std::function<void()>;
} // namespace

JUCE_IMPLEMENT_SINGLETON (DiskLook)

DiskLook::DiskLook()
    : juce::Thread ("disk looks")
{
    startThread();
}

DiskLook::~DiskLook()
{
    signalThreadShouldExit();
    wake.signal();
    // Waited for however long its look takes: the thread is never killed, and only a look that
    // the kernel holds (a stalled mount) keeps the unloading waiting.
    waitForThreadToExit (-1);
    clearSingletonInstance();
}

void DiskLook::post (Look look)
{
    if (look != nullptr)
        getInstance()->add (std::move (look));
}

void DiskLook::setGateForTests (std::function<void()> newGate)
{
    const std::lock_guard<std::mutex> locked (gateLock);
    gate = std::move (newGate);
}

void DiskLook::add (Look look)
{
    {
        const std::lock_guard<std::mutex> locked (lock);
        looks.push_back (std::move (look));
    }
    wake.signal();
}

void DiskLook::run()
{
    while (!threadShouldExit())
    {
        Look look;
        {
            const std::lock_guard<std::mutex> locked (lock);
            if (!looks.empty())
            {
                look = std::move (looks.front());
                looks.pop_front();
            }
        }

        if (look == nullptr)
        {
            wake.wait (-1);
            continue;
        }

        std::function<void()> step;
        {
            const std::lock_guard<std::mutex> locked (gateLock);
            step = gate;
        }
        if (step != nullptr)
            step();

        if (auto answer = look(); answer != nullptr && !threadShouldExit())
            juce::MessageManager::callAsync (std::move (answer));
    }
}
} // namespace sonaplex::platform
