#include "DiagnosticsFolders.h"

#include <platform/PlatformFolders.h>

namespace vesk
{
juce::File DiagnosticsFolders::getUserFolder()
{
    auto folder = sonaplex::platform::getUserAppDataFolder().getChildFile ("Vantric/Sonaplex Pro");
    folder.createDirectory(); // a failure shows later as a missing file, which callers handle
    return folder;
}

juce::File DiagnosticsFolders::getSharedFolder()
{
    return sonaplex::platform::getCommonAppDataFolder().getChildFile ("Vantric/Sonaplex Pro");
}
} // namespace vesk
