#include "LogText.h"

namespace vesk
{
juce::String formatLogTime (std::time_t seconds, bool use24HourClock)
{
    static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

    std::tm local{};
    if (::localtime_r (&seconds, &local) == nullptr)
        local = std::tm{};

    const auto hours = use24HourClock ? local.tm_hour : (local.tm_hour == 0 ? 12 : (local.tm_hour <= 12 ? local.tm_hour : local.tm_hour - 12));
    const auto twoDigits = [] (int value)
    { return juce::String (value < 10 ? ":0" : ":") + juce::String (value); };

    juce::String result;
    result << local.tm_mday << ' ' << monthNames[juce::jlimit (0, 11, local.tm_mon)] << ' ' << (local.tm_year + 1900) << ' '
           << hours << twoDigits (local.tm_min) << twoDigits (local.tm_sec);
    if (!use24HourClock)
        result << (local.tm_hour >= 12 ? "pm" : "am");
    return result;
}
} // namespace vesk
