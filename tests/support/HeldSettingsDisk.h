#pragma once

#include <vesk_plugin/store/GlobalConfig.h>

#include <MessagePump.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace vesk::test
{
/** Holds every task of the module's settings thread at its start, as a stalled disk would, from
    construction until release() or the end of its scope. */
class HeldSettingsDisk
{
public:
    HeldSettingsDisk()
        : gate (std::make_shared<Gate>())
    {
        // The settings thread keeps its own reference while it waits: the gate outlives this.
        SettingsFile::setGateForTests ([held = gate]
                                       {
                                           std::unique_lock<std::mutex> locked (held->lock);
                                           ++held->numHeld;
                                           held->opened.wait (locked, [&held]
                                                              { return held->isOpen; }); });
    }

    ~HeldSettingsDisk()
    {
        release();
        SettingsFile::setGateForTests ({});
    }

    /** Lets the held tasks and every later one run. */
    void release()
    {
        {
            const std::lock_guard<std::mutex> locked (gate->lock);
            gate->isOpen = true;
        }
        gate->opened.notify_all();
    }

    /** How many tasks have reached the hold so far. */
    int getNumHeld() const
    {
        const std::lock_guard<std::mutex> locked (gate->lock);
        return gate->numHeld;
    }

    /** Runs the message loop until a task is held, then shows the loop runs on while it is (a
        message posted then is handled); false when either takes longer than timeoutMs. */
    bool holdsATaskWhileTheMessageLoopRunsOn (int timeoutMs) const
    {
        if (!sonaplex::test::pumpUntil ([this]
                                        { return getNumHeld() > 0; },
                                        timeoutMs))
            return false;

        return sonaplex::test::messageLoopRunsOn (timeoutMs);
    }

private:
    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool isOpen = false;
        int numHeld = 0;
    };

    std::shared_ptr<Gate> gate;

    HeldSettingsDisk (const HeldSettingsDisk&) = delete;
    HeldSettingsDisk& operator= (const HeldSettingsDisk&) = delete;
};

/** Runs the message loop until every settings task queued so far is done and its answer run. */
inline bool waitForSettingsAnswers (int timeoutMs)
{
    const auto queued = SettingsFile::getNumQueued();
    return sonaplex::test::pumpUntil ([queued]
                                      { return SettingsFile::haveAnswered (queued); },
                                      timeoutMs);
}

/** Runs the message loop until the object has its first answer from the disk and no task is out. */
inline void waitUntilKnown (GlobalConfig& config)
{
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&config]
                                            { return config.isKnown() && !config.isLookPending(); },
                                            sonaplex::test::waitLimitMs));
}
} // namespace vesk::test
