#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace sonaplex::audio
{
/**
    How much decoded library audio the voices of one plug-in may hold together: a loader reserves a
    library's bytes before it allocates them and gives them back when it frees them. A copy that
    several voices share is counted once, however many of them hold it. Thread-safe; the limit is
    set on the message thread from the settings. Never used on the audio thread.
*/
class DecodedAudioBudget
{
public:
    /** The settings key: megabytes of decoded audio across all voices. */
    static constexpr const char* settingKey = "max_decoded_audio_mb";
    /** 2 GB across the four voices. */
    static constexpr int64_t defaultMegabytes = 2048;

    explicit DecodedAudioBudget (int64_t limitBytes = defaultMegabytes * 1024 * 1024) noexcept
        : limit (limitBytes)
    {
    }

    /** Takes bytes from what is left; false (nothing taken) when they are not there. */
    bool tryReserve (int64_t bytes) noexcept;

    /** Gives back bytes taken before. */
    void release (int64_t bytes) noexcept;

    /** One more holder of a shared copy: its bytes are taken the first time only; false (nothing
        taken) when they are not there. */
    bool tryReserveShared (const void* copy, int64_t bytes);

    /** Turns bytes already reserved with tryReserve into a shared copy's holding (by one holder). */
    void adoptShared (const void* copy, int64_t bytes);

    /** One holder of a shared copy let go: its bytes come back when the last one does. */
    void releaseShared (const void* copy);

    /** Sets the limit; what is held stays held. */
    void setLimitBytes (int64_t bytes) noexcept { limit.store (bytes < 0 ? 0 : bytes, std::memory_order_release); }

    /** Sets the limit from the setting's value in megabytes; a missing or unusable value gives the default. */
    void setLimitFromSetting (double megabytes) noexcept;

    int64_t getLimitBytes() const noexcept { return limit.load (std::memory_order_acquire); }
    int64_t getUsedBytes() const noexcept { return used.load (std::memory_order_acquire); }

private:
    std::atomic<int64_t> limit;
    std::atomic<int64_t> used{0};

    struct Holding
    {
        int holders = 0;
        int64_t bytes = 0;
    };
    std::mutex sharedLock;
    std::map<const void*, Holding> shared;

    DecodedAudioBudget (const DecodedAudioBudget&) = delete;
    DecodedAudioBudget& operator= (const DecodedAudioBudget&) = delete;
};
} // namespace sonaplex::audio
