#include "LibraryFolderScan.h"

#include <platform/LibraryNameRule.h>

#include <algorithm>

namespace library_browser
{
const juce::StringArray& getPlainEditionNames()
{
    static const juce::StringArray names{"Amber Glass", "Rust Choir", "Low Tide", "Paper Engines"};
    return names;
}

const juce::StringArray& getProEditionNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray pro;
        for (const auto& plain : getPlainEditionNames())
            pro.add (plain + " Pro");
        return pro;
    }();
    return names;
}

bool isFullFactoryEdition (const juce::String& name)
{
    return getProEditionNames().contains (name, true);
}

juce::Result checkLibraryFolderName (const juce::String& name)
{
    // A library's name becomes one path component below the libraries root and a key of the
    // store: the same check as every other name the plug-in turns into a path, and the one
    // Corpusmaker builds by, so that it never makes a library this list leaves out.
    return sonaplex::platform::checkLibraryName (name);
}

juce::Array<juce::File> findLibraryFolders (const juce::File& root)
{
    if (!root.isDirectory())
        return {};

    auto folders = root.findChildFiles (juce::File::findDirectories, false, "*");
    // A tile the selection would refuse could only start a load that never comes.
    folders.removeIf ([] (const juce::File& folder)
                      { return checkLibraryFolderName (folder.getFileName()).failed(); });
    removeFactoryDuplicates (folders, root);
    return folders;
}

void removeFactoryDuplicates (juce::Array<juce::File>& folders, const juce::File& root)
{
    const auto& plain = getPlainEditionNames();
    const auto& pro = getProEditionNames();

    for (int i = 0; i < plain.size(); ++i)
    {
        const auto full = root.getChildFile (pro[i]);
        const auto plainFolder = root.getChildFile (plain[i]);

        if (folders.contains (full) && folders.contains (plainFolder))
            folders.removeFirstMatchingValue (plainFolder);
    }
}

void sortLibraryFolders (juce::Array<juce::File>& folders)
{
    std::stable_sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b)
                      { return a.getFileName().toLowerCase().compare (b.getFileName().toLowerCase()) < 0; });
}
} // namespace library_browser
