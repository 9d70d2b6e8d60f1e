#include <gtest/gtest.h>
#include <platform/LibraryNameRule.h>

using sonaplex::platform::LibraryNameProblem;

TEST (LibraryNameRuleTest, EachProblemIsFoundAndTheFirstOneWins)
{
    const auto bytes = [] (const char* utf8)
    { return juce::String (juce::CharPointer_UTF8 (utf8)); };
    const auto twoByteLetters = [&] (int count)
    { return juce::String::repeatedString (bytes ("\xc3\xa9"), count); };

    const struct
    {
        const char* what;
        juce::String name;
        LibraryNameProblem problem;
    } cases[] = {
        {"plain", "Drums 2021", LibraryNameProblem::none},
        {"letters beyond ASCII", bytes ("\xc3\x9cn\xc3\xaf"
                                        "c\xc3\xb6"
                                        "d\xc3\xa9 \xe5\x90\x8d\xe5\x89\x8d"),
         LibraryNameProblem::none},
        {"dots inside", "a..b", LibraryNameProblem::none},
        {"blanks around", " Pad ", LibraryNameProblem::none},
        {"exactly 200 bytes", twoByteLetters (100), LibraryNameProblem::none},
        {"empty", "", LibraryNameProblem::empty},
        {"blank", "  \t ", LibraryNameProblem::empty},
        {"hidden", ".Hidden", LibraryNameProblem::leadingDot},
        {"the folder itself", ".", LibraryNameProblem::leadingDot},
        {"the parent", "..", LibraryNameProblem::leadingDot},
        {"a hidden path", "../evil", LibraryNameProblem::leadingDot},
        {"slash", "a/b", LibraryNameProblem::separator},
        {"backslash", "a\\b", LibraryNameProblem::separator},
        {"absolute", "/etc", LibraryNameProblem::separator},
        {"tab", "Tab\tName", LibraryNameProblem::controlCharacter},
        {"line break", "Line\nName", LibraryNameProblem::controlCharacter},
        {"carriage return", "Line\rName", LibraryNameProblem::controlCharacter},
        {"bell", "bell\x07", LibraryNameProblem::controlCharacter},
        {"delete", "del\x7f", LibraryNameProblem::controlCharacter},
        {"a home folder", "~", LibraryNameProblem::path},
        {"someone's home folder", "~root", LibraryNameProblem::path},
        {"201 bytes", twoByteLetters (100) + "x", LibraryNameProblem::tooLong},
        {"220 bytes", juce::String::repeatedString ("x", 220), LibraryNameProblem::tooLong},
        {"hidden and too long", "." + juce::String::repeatedString ("x", 220), LibraryNameProblem::leadingDot},
        {"a tab and a slash", "a\tb/c", LibraryNameProblem::separator},
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (sonaplex::platform::findLibraryNameProblem (c.name), c.problem) << c.what;
        EXPECT_EQ (sonaplex::platform::checkLibraryName (c.name).wasOk(), c.problem == LibraryNameProblem::none) << c.what;
        if (c.problem != LibraryNameProblem::none)
        {
            EXPECT_TRUE (sonaplex::platform::checkLibraryName (c.name).getErrorMessage().isNotEmpty()) << c.what;
        }
    }
}
