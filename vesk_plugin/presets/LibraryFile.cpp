#include "LibraryFile.h"

namespace vesk
{
LibraryFile::LibraryFile (Ptr parentEntry)
    : parent (std::move (parentEntry))
{
}

LibraryFile::~LibraryFile() = default;

juce::String LibraryFile::getDisplayName() const
{
    return getName();
}

bool LibraryFile::isWithin (const Ptr& other) const
{
    // Counted handles on a const object: the walk only reads, and never outlives this call.
    Ptr current (const_cast<LibraryFile*> (this));

    while (current != nullptr)
    {
        if (current->isSameEntry (other))
            return true;

        current = current->getParent();
    }

    return false;
}

LibraryFile::Ptr LibraryFile::getParent() const
{
    return parent;
}

int compareLibraryFileNames (const LibraryFile::Ptr& a, const LibraryFile::Ptr& b)
{
    const auto order = a->getName().toLowerCase().compare (b->getName().toLowerCase());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

namespace
{
    struct NameOrder
    {
        static int compareElements (LibraryFile* a, LibraryFile* b) { return compareLibraryFileNames (a, b); }
    };
} // namespace

void sortLibraryFiles (LibraryFile::List& list)
{
    NameOrder order;
    list.sort (order, false);
}

int getLibraryDepth (const LibraryFile::Ptr& entry)
{
    auto depth = 0;

    for (auto p = entry != nullptr ? entry->getParent() : nullptr; p != nullptr; p = p->getParent())
        ++depth;

    return depth;
}
} // namespace vesk
