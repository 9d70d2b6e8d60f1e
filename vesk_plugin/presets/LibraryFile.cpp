#include "LibraryFile.h"

#include <algorithm>
#include <vector>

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

juce::Result LibraryFile::copyTo (Ptr destination) const
{
    if (destination == nullptr)
        return juce::Result::fail ("There is no place to copy to.");

    if (isFolder())
        return juce::Result::fail ("Only preset files can be copied, not folders.");

    // As with moves: a copy never costs the user an entry that stands at the destination. Asked
    // first for the message; writeNew refuses what came meanwhile.
    if (destination->exists())
        return juce::Result::fail (nameTakenRefusal);

    juce::String text;
    const auto readResult = read (text);

    if (readResult.failed())
        return readResult;

    return destination->writeNew (text);
}

int compareLibraryFileNames (const LibraryFile::Ptr& a, const LibraryFile::Ptr& b)
{
    const auto order = a->getName().toLowerCase().compare (b->getName().toLowerCase());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void sortLibraryFiles (LibraryFile::List& list)
{
    // The same order as compareLibraryFileNames, each name lowered once rather than at every
    // comparison: listings of thousands of presets are sorted on the message thread.
    std::vector<std::pair<juce::String, LibraryFile::Ptr>> keyed;
    keyed.reserve ((size_t) list.size());

    for (auto* entry : list)
        keyed.emplace_back (entry->getName().toLowerCase(), entry);

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b)
               { return a.first.compare (b.first) < 0; });

    list.clearQuick();

    for (auto& [key, entry] : keyed)
        list.add (std::move (entry));
}

int getLibraryDepth (const LibraryFile::Ptr& entry)
{
    auto depth = 0;

    for (auto p = entry != nullptr ? entry->getParent() : nullptr; p != nullptr; p = p->getParent())
        ++depth;

    return depth;
}
} // namespace vesk
