#include "LibraryPlacement.h"

#include "PathSpelling.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace sonaplex::audio::LibraryPlacement
{
juce::String canonicalPath (const juce::String& path)
{
    char resolved[PATH_MAX];
    if (::realpath (path.toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

bool isInside (const juce::String& path, const juce::String& root)
{
    return path == root || path.startsWith (root.endsWithChar ('/') ? root : root + "/");
}

juce::File libraryFolderOf (const juce::String& databasePath)
{
    const juce::File file (databasePath);
    for (auto at = file.getParentDirectory(); at != at.getParentDirectory(); at = at.getParentDirectory())
        if (at.getFileName().equalsIgnoreCase ("Clustering"))
            return at.getParentDirectory();
    return file.getParentDirectory();
}

std::optional<juce::File> resolveInside (const juce::File& folder, const juce::File& root)
{
    const auto resolvedRoot = canonicalPath (root.getFullPathName());
    const auto resolved = canonicalPath (folder.getFullPathName());
    if (resolvedRoot.isEmpty() || resolved.isEmpty() || resolved == resolvedRoot || !isInside (resolved, resolvedRoot))
        return std::nullopt;
    return juce::File (resolved);
}

std::optional<Placement> placeInside (const juce::String& path, const juce::File& root)
{
    if (!juce::File::isAbsolutePath (path) || root == juce::File())
        return std::nullopt;
    // The text as the system reads it: juce::File would take ".." away without asking where a
    // link before it leads.
    auto written = PathSpelling::normalisedPath (path);
    auto name = written.fromLastOccurrenceOf ("/", false, false);
    auto parent = written.upToLastOccurrenceOf ("/", false, false);
    if (name == "..")
    {
        // Ends in "..": the folder it names is wherever that resolves to.
        const auto resolved = canonicalPath (written);
        if (resolved.isEmpty() || resolved == "/")
            return std::nullopt;
        name = resolved.fromLastOccurrenceOf ("/", false, false);
        parent = resolved.upToLastOccurrenceOf ("/", false, false);
    }
    if (name.isEmpty())
        return std::nullopt;
    const auto rootText = root.getFullPathName();
    const auto resolvedRoot = canonicalPath (rootText);
    const auto resolvedParent = canonicalPath (parent.isEmpty() ? juce::String ("/") : parent);
    if (resolvedRoot.isNotEmpty() && resolvedParent.isNotEmpty() && isInside (resolvedParent, resolvedRoot))
        return Placement{juce::File (rootText + resolvedParent.substring (resolvedRoot.length()) + "/" + name), false};
    // Below root as written, where the disk cannot say otherwise (a folder on the way is gone):
    // the read tells what is there.
    if (const juce::File asWritten (written); asWritten.isAChildOf (root) && (resolvedRoot.isEmpty() || resolvedParent.isEmpty()))
        return Placement{asWritten, false};
    // Elsewhere: the libraries folder's own library of that name, if it has one.
    const auto named = root.getChildFile (name);
    struct stat info;
    if (name != "." && ::lstat (named.getFullPathName().toRawUTF8(), &info) == 0)
        return Placement{named, true};
    return std::nullopt;
}

juce::String libraryKeyOf (const juce::String& path, const juce::File& root)
{
    const auto placed = placeInside (path, root);
    return placed.has_value() ? placed->folder.getFullPathName() : PathSpelling::normalisedPath (path);
}
} // namespace sonaplex::audio::LibraryPlacement
