// The user's language is read from the environment's locale without switching the process to it:
// a host's numbers keep its own decimal point, whatever the user's locale.
#include <ExternalTools.h>
#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/UserLanguage.h>

#include <clocale>
#include <cstdio>

namespace sonaplex::platform
{
namespace
{
    juce::String formatted (double value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.1f", value);
        return text;
    }

    // German compiled from Debian's locale sources (package locales) into a folder of the test's
    // own, which glibc reads through LOCPATH: nothing on the machine need be installed for it.
    juce::File compileGermanLocale (const juce::File& folder)
    {
        const auto made = test::runProcess ({"localedef", "-i", "de_DE", "-f", "UTF-8", folder.getChildFile ("de_DE.UTF-8").getFullPathName()}, 120000);
        return made.exitCode == 0 ? folder : juce::File();
    }
} // namespace

TEST (UserLanguageTest, NamesTheEnvironmentsLanguageAndLeavesTheProcessLocaleAsItWas)
{
    const test::ScopedTempFolder temp;
    const auto locales = compileGermanLocale (temp.get());
    ASSERT_NE (locales, juce::File()) << "localedef could not compile de_DE (package locales)";
    const test::ScopedEnvironmentVariable path ("LOCPATH", locales.getFullPathName().toRawUTF8());

    const struct
    {
        const char* locale;
        juce::String expected;
    } cases[] = {
        {"de_DE.UTF-8", "German-Germany"},
        {"C.UTF-8", ""},
        {"xx_NOWHERE.UTF-8", ""}, // not installed
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.locale);
        const test::ScopedEnvironmentVariable all ("LC_ALL", c.locale);
        const juce::String before (std::setlocale (LC_ALL, nullptr));
        EXPECT_EQ (getUserDisplayLanguage(), c.expected);
        EXPECT_EQ (juce::String (std::setlocale (LC_ALL, nullptr)), before);
        EXPECT_EQ (formatted (0.5), "0.5");
    }
}
} // namespace sonaplex::platform
