#include "LibraryRootLocation.h"

namespace vesk
{
LibraryRootLocation::LibraryRootLocation (LibraryFile::Ptr rootFile, int rootFlags)
    : file (std::move (rootFile))
    , flags (rootFlags)
{
    // An existing folder answers with a failure; a folder that can't be made shows later,
    // when something is written into it.
    if ((flags & createFolderStructureFlag) != 0 && file != nullptr)
        file->createFolderStructure();
}

LibraryRootLocation::~LibraryRootLocation() = default;
} // namespace vesk
