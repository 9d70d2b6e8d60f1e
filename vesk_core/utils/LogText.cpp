/*
 * Turns text and times into the pieces of a log line, with no state kept between calls. toOneLine
 * scans for a character that needsEscape picks out or a backslash, and only then builds a new
 * string, through escapeOf; formatLogTime puts its string together from the fields localtime_r
 * fills in.
 */
#include "LogText.h"

namespace vesk
{
namespace
{
    bool needsEscape (juce::juce_wchar c) noexcept
    {
        // U+0085, U+2028 and U+2029 end a line for many readers, as the C0 controls do for most.
        return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    }

    juce::String escapeOf (juce::juce_wchar c)
    {
        switch (c)
        {
            case '\n':
                return "\\n";
            case '\r':
                return "\\r";
            case '\t':
                return "\\t";
            default:
                break;
        }
        return c < 0x100 ? "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2)
                         : "\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4);
    }
} // namespace

juce::String toOneLine (const juce::String& text)
{
    auto needsWork = false;
    for (auto p = text.getCharPointer(); !p.isEmpty() && !needsWork; ++p)
        needsWork = *p == '\\' || needsEscape (*p);
    if (!needsWork)
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 16);
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Doubled so that a backslash followed by n in the text stays distinct from an escaped
        // line feed.
        if (c == '\\')
            result << "\\\\";
        else if (needsEscape (c))
            result << escapeOf (c);
        else
            result << juce::String::charToString (c);
    }
    return result;
}

juce::String formatLogTime (std::time_t seconds, bool use24HourClock)
{
    static constexpr const char* monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

    std::tm local{};
    // A time that cannot be converted leaves all fields zero, which prints as "0 Jan 1900 0:00:00"
    // on the 24-hour clock.
    if (::localtime_r (&seconds, &local) == nullptr)
        local = std::tm{};

    // On the 12-hour clock 0 becomes 12, 12 stays and 13 becomes 1.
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
