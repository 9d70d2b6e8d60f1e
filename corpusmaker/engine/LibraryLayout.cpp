#include "LibraryLayout.h"

#include <platform/FolderHandle.h>

#include <cerrno>

namespace corpusmaker
{
namespace
{
    bool isPlainChildName (const juce::String& name)
    {
        return name.trim().isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf ("/\\") && !name.containsChar (0);
    }
} // namespace

LibraryLayout::LibraryLayout (juce::File librariesRoot, juce::String libraryName)
    : root (std::move (librariesRoot))
    , name (std::move (libraryName))
{
}

bool LibraryLayout::isValidLibraryName (const juce::String& name)
{
    return isPlainChildName (name) && !name.startsWithChar ('~') && !isBuilderFolderName (name);
}

bool LibraryLayout::isBuilderFolderName (const juce::String& name)
{
    return name == setAsideFolderName;
}

bool LibraryLayout::hasValidName() const
{
    return isValidLibraryName (name) && getLibraryFolder().getParentDirectory() == root;
}

juce::File LibraryLayout::getLibraryFolder() const
{
    return root.getChildFile (name);
}

juce::File LibraryLayout::getNewSamplesPathFile() const
{
    return getLibraryFolder().getChildFile ("NewSamplesPath.txt");
}

juce::File LibraryLayout::getWorkingFolder (const juce::String& rateText) const
{
    return getLibraryFolder().getChildFile (rateText);
}

juce::File LibraryLayout::getWorkingDatabase (const juce::String& rateText) const
{
    return getWorkingFolder (rateText).getChildFile (databaseFileName ("Z", rateText));
}

juce::File LibraryLayout::getClusteringFolder (const juce::String& rateText) const
{
    return getLibraryFolder().getChildFile ("Clustering").getChildFile (rateText);
}

juce::File LibraryLayout::getLibraryDatabase (const juce::String& rateText) const
{
    return getClusteringFolder (rateText).getChildFile (databaseFileName ("Clustered", rateText));
}

juce::String LibraryLayout::databaseFileName (const juce::String& prefix, const juce::String& rateText)
{
    return prefix + "_" + rateText + "_" + juce::String (blockSize) + ".db";
}

bool LibraryLayout::deleteChildRecursively (const juce::File& expectedParent, const juce::File& target)
{
    // A wrong name here could take a whole home folder with it, so the target must be a plain,
    // direct child of the folder the caller vouches for; below that folder no link is followed.
    if (expectedParent == juce::File() || !isPlainChildName (target.getFileName())
        || target.getParentDirectory() != expectedParent)
        return false;

    const auto parent = sonaplex::platform::FolderHandle::open (expectedParent);
    if (!parent.isOpen())
        return parent.getError() == ENOENT;
    return parent.removeTree (target.getFileName());
}
} // namespace corpusmaker
