#include "DialogFolders.h"

#include "LibraryFolders.h"

#include <platform/ProductFolders.h>

vesk::DialogPathFolders getDialogPathFolders()
{
    vesk::DialogPathFolders folders;
    folders.keepFolderBelow.add (getLibrariesFolder());
    // A session file that cannot be read is kept aside beside it: the notice must say where. Only
    // its path: the editor asks for these as it opens, and the folder may be on a disk that stalls.
    folders.keepWhole.add (sonaplex::platform::locateUserDataFolder());
    folders.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folders;
}
