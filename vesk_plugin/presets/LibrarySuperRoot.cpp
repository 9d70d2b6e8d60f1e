#include "LibrarySuperRoot.h"

#include <vesk_core/utils/ErrorReporter.h>

namespace vesk
{
LibrarySuperRoot::LibrarySuperRoot (const juce::String& rootName)
    : name (rootName)
{
}

LibraryFile::Ptr LibrarySuperRoot::withDisplayName (const juce::String& newName) const
{
    auto copy = new LibrarySuperRoot (newName);
    copy->roots = roots;
    return copy;
}

juce::Result LibrarySuperRoot::createFolder()
{
    // An empty failure text, which juce::Result reads back as "Unknown Error".
    return juce::Result::fail ({});
}

void LibrarySuperRoot::getChildFolders (List& result) const
{
    result = roots;
}

LibraryFile::Ptr LibrarySuperRoot::getChild (const juce::String& childName) const
{
    for (auto* root : roots)
        if (root->getName() == childName)
            return root;

    return nullptr;
}

juce::Result LibrarySuperRoot::read (juce::String&) const
{
    return juce::Result::fail ("Unexpected");
}

LibraryFile::Ptr LibrarySuperRoot::withExtension (const juce::String&) const
{
    reportError (2, "586", __FILE__, "A function (withExtension) was called unexpectedly.  This isn't a problem but please report this error. ");
    auto copy = new LibrarySuperRoot ("root");
    copy->roots = roots;
    return copy;
}

bool LibrarySuperRoot::isSameEntry (const Ptr& other) const
{
    return dynamic_cast<const LibrarySuperRoot*> (other.get()) != nullptr;
}

void LibrarySuperRoot::clearLibraryRoots()
{
    roots.clear();
}

void LibrarySuperRoot::addLibraryRoot (Ptr root)
{
    if (root != nullptr)
        roots.add (root);
}

bool LibrarySuperRoot::areAllRootsReadOnly() const
{
    for (auto* root : roots)
        if (!root->isReadOnly())
            return false;

    return true;
}

LibraryFile::Ptr LibrarySuperRoot::getFirstRoot() const
{
    return roots.getFirst();
}
} // namespace vesk
