#include "TestEnvironment.h"

#include <cstdlib>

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
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto home = base.getNonexistentChildFile ("sonaplex-test-home", {}, false);
    home.createDirectory();
    home.getChildFile (".local/share").createDirectory();
    home.getChildFile (".config").createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    testHome() = home;
}

ScopedTempFolder::ScopedTempFolder()
    : folder (getTestHome().getNonexistentChildFile ("tmp", {}, false))
{
    folder.createDirectory();
}

ScopedTempFolder::~ScopedTempFolder()
{
    folder.deleteRecursively();
}
} // namespace sonaplex::test
