#include "LibraryRootLocation.h"

namespace vesk
{
LibraryRootLocation::LibraryRootLocation (LibraryFile::Ptr rootFile, int rootFlags)
    : file (std::move (rootFile))
    , flags (rootFlags)
{
}

LibraryRootLocation::~LibraryRootLocation() = default;
} // namespace vesk
