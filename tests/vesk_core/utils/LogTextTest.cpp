/*
 * Checks how texts and times are put into log lines: an escaped name must stay on one line, hold
 * no control character and give the name back. A small decoder in the tests undoes the escapes, so
 * the escaping is judged by a reader's result as well as by its expected output. A fixed table
 * pins the exact escapes, random texts then cover combinations, and the time format is compared
 * with JUCE's own.
 */
#include <vesk_core/utils/LogText.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
// What a reader of the log does to get a name back.
juce::String fromOneLine (const juce::String& line)
{
    juce::String text;
    for (int i = 0; i < line.length(); ++i)
    {
        if (line[i] != '\\')
        {
            text << juce::String::charToString (line[i]);
            continue;
        }
        const auto kind = line[++i];
        if (kind == 'n' || kind == 'r' || kind == 't' || kind == '\\')
        {
            text << (kind == 'n' ? "\n" : kind == 'r' ? "\r"
                                      : kind == 't'   ? "\t"
                                                      : "\\");
            continue;
        }
        // An x is followed by two hex digits, any other letter reaching this point by four. In
        // \x1b[2J the digits are 1b, and i ends on the b, so the loop goes on at the bracket.
        const auto digits = kind == 'x' ? 2 : 4;
        text << juce::String::charToString ((juce::juce_wchar) line.substring (i + 1, i + 1 + digits).getHexValue32());
        i += digits;
    }
    return text;
}

// A line break as any reader might see one, or a character a terminal acts on.
bool isLineBreakOrControl (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}
} // namespace

TEST (LogTextTest, NamesWithLineBreaksAndControlsBecomeOneLineThatGivesThemBack)
{
    const struct
    {
        juce::String name;
        juce::String line;
    } cases[] = {
        {"Kick\nERROR - made up (1) by a name", "Kick\\nERROR - made up (1) by a name"},
        {"Pads\r\n", "Pads\\r\\n"},
        {"Bass\rDrums", "Bass\\rDrums"},
        {"Kick\tSnare", "Kick\\tSnare"},
        {juce::String ("A\x0b") + "B\x0c" + "C", "A\\x0bB\\x0cC"},
        {"\x1b[2JGone", "\\x1b[2JGone"},
        {"Del\x7f", "Del\\x7f"},
        {juce::String::fromUTF8 ("Choir\xc2\x85Two"), "Choir\\x85Two"},
        {juce::String::fromUTF8 ("Line\xe2\x80\xa8Para\xe2\x80\xa9"), "Line\\u2028Para\\u2029"},
        // A name that holds a backslash and an n is told apart from one that holds a line feed.
        {"Kick\\nSnare", "Kick\\\\nSnare"},
        {juce::String::fromUTF8 ("Caf\xc3\xa9 \xe6\xa5\xbd\xe5\x99\xa8 (2)"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe6\xa5\xbd\xe5\x99\xa8 (2)")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (vesk::toOneLine (c.name), c.line);
        // Names that decode to themselves cannot share a line, which keeps different names
        // distinguishable.
        EXPECT_EQ (fromOneLine (vesk::toOneLine (c.name)), c.name);
    }
}

TEST (LogTextTest, AnyTextIsOneLineWithoutControlsAndReadsBackAsItWas)
{
    // The backslash, n, x, u and 0 let random texts imitate escapes. 0xa0 lies just past the
    // control range, and 0x1f600 would not survive a four-digit escape.
    const juce::juce_wchar alphabet[] = {'a', 'Z', ' ', '\\', 'n', 'x', 'u', '0', '\n', '\r', '\t', 0x01, 0x0b, 0x0c, 0x1c, 0x1e, 0x1f, 0x7f, 0x85, 0x9f, 0xa0, 0xe9, 0x2028, 0x2029, 0x1f600};
    constexpr unsigned seed = 20240611;
    std::mt19937 random (seed);
    std::uniform_int_distribution<size_t> pick (0, std::size (alphabet) - 1);

    for (int round = 0; round < 500; ++round)
    {
        juce::String text;
        // Lengths run from 0 to 39 and repeat, so the empty text is covered too.
        for (int i = 0; i < round % 40; ++i)
            text << juce::String::charToString (alphabet[pick (random)]);

        const auto line = vesk::toOneLine (text);
        for (auto p = line.getCharPointer(); !p.isEmpty(); ++p)
            ASSERT_FALSE (isLineBreakOrControl (*p)) << "seed " << seed << ", round " << round;
        ASSERT_EQ (fromOneLine (line), text) << "seed " << seed << ", round " << round;
    }
}

TEST (LogTextTest, TheTimeReadsAsJuceWritesIt)
{
    // Midnight, morning, noon and afternoon, single- and double-digit days and hours.
    for (const std::time_t seconds : {std::time_t{0}, std::time_t{1520240823}, std::time_t{1520251200}, std::time_t{1520294399}, std::time_t{1700000000}, std::time (nullptr)})
    {
        // JUCE's Time counts milliseconds, formatLogTime takes seconds.
        const auto time = juce::Time ((juce::int64) seconds * 1000);
        for (const auto use24HourClock : {true, false})
            EXPECT_EQ (vesk::formatLogTime (seconds, use24HourClock), time.toString (true, true, true, use24HourClock)) << seconds;
    }
}
