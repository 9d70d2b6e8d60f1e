#include "LibraryFolders.h"

#include "SharedIdentifiers.h"

#include <platform/PlatformFolders.h>

juce::File getProgramDataFolder()
{
    return sonaplex::platform::getCommonAppDataFolder();
}

juce::File getLibrariesFolder()
{
    return getProgramDataFolder().getChildFile (kLibrariesSubfolder);
}

juce::File getCustomThumbnailListFile()
{
    return getProgramDataFolder().getChildFile (kCustomThumbnailListSubpath);
}

juce::File getFactorySampleLibrariesFolder()
{
    return sonaplex::platform::getInstallPrefix().getChildFile ("share/Vantric/Sonaplex/Sonaplex Sample Libraries/Vantric");
}

juce::File getCorpusmakerExecutable()
{
    return sonaplex::platform::getInstallPrefix().getChildFile ("bin/Corpusmaker");
}
