#include "LibraryFolders.h"

#include "SharedIdentifiers.h"

#include <platform/PlatformFolders.h>
#include <platform/ProductFolders.h>

juce::File getProgramDataFolder()
{
    return sonaplex::platform::getCommonAppDataFolder();
}

juce::File getLibrariesFolder()
{
    return sonaplex::platform::getLibrariesFolder();
}

juce::File getCustomThumbnailListFile()
{
    return sonaplex::platform::getCustomThumbnailListFile();
}

juce::File getFactorySampleLibrariesFolder()
{
    return sonaplex::platform::getInstallPrefix().getChildFile ("share/Vantric/Sonaplex/Sonaplex Sample Libraries/Vantric");
}

juce::File getCorpusmakerExecutable()
{
    return sonaplex::platform::getInstallPrefix().getChildFile ("bin/Corpusmaker");
}
