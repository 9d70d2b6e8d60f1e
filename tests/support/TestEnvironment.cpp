#include "TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace sonaplex::test
{
namespace
{
    juce::File& testHome()
    {
        static juce::File home;
        return home;
    }
} // namespace

juce::File getTestHome()
{
    return testHome();
}

void isolateHomeFolder()
{
    // Never touch the developer's real home: every path the programs compute hangs off these.
    // mkdtemp creates the folder atomically: CTest runs many test processes at once, and
    // two of them must never share a home.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = base.getChildFile ("sonaplex-test-home-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::abort();
    }
    const juce::File home { juce::String (pattern) };
    home.getChildFile (".local/share").createDirectory();
    home.getChildFile (".config").createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    testHome() = home;
}

namespace
{
    // A name never used before in this process: the settings module remembers what it last saw of
    // each path, and a save a stalled disk held lands by path, so a later test's folder of a name
    // used before would meet what an earlier one left.
    juce::File makeUniqueFolder()
    {
        const auto home = getTestHome();
        const auto base = home != juce::File() ? home : juce::File::getSpecialLocation (juce::File::tempDirectory);
        auto pattern = base.getChildFile ("tmp-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
        {
            std::perror ("mkdtemp");
            std::abort();
        }
        return juce::File (juce::String (pattern));
    }
} // namespace

ScopedTempFolder::ScopedTempFolder()
    : folder (makeUniqueFolder())
{
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}
} // namespace sonaplex::test
