#include "DialogFolders.h"

#include "LibraryFolders.h"

#include <platform/ProductFolders.h>

vesk::DialogPathFolders getDialogPathFolders()
{
    vesk::DialogPathFolders folders;
    folders.keepFolderBelow.add (getLibrariesFolder());
    // A session file that cannot be read is kept aside beside it: the notice must say where.
    folders.keepWhole.add (sonaplex::platform::getUserDataFolder());
    folders.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folders;
}
