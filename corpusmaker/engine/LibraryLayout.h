#pragma once

#include <juce_core/juce_core.h>

namespace corpusmaker
{
/** The files of one library: NAME/Clustering/RATE/Clustered_RATE_256.db, NAME/RATE/Z_RATE_256.db, NAME/NewSamplesPath.txt. */
class LibraryLayout
{
public:
    /** The block size that library file names carry. */
    static constexpr int blockSize = 256;

    /** The folder in which a build sets an old library aside while it replaces it (see LibraryStaging). */
    static constexpr const char* setAsideFolderName = ".replaced";

    /** A layout for the library name under the given root of all libraries. */
    LibraryLayout (juce::File librariesRoot, juce::String libraryName);

    /**
        True for a name that is not blank, names exactly one folder directly inside a root (no
        separator, not "." or "..", no leading "~", which a path would read as a home folder) and
        is not one the builder gives its own folders.
    */
    static bool isValidLibraryName (const juce::String& name);

    /** True for a name the builder gives folders of its own, which no library may take. */
    static bool isBuilderFolderName (const juce::String& name);

    /** True when this layout's name is valid (see isValidLibraryName). */
    bool hasValidName() const;

    const juce::File& getRoot() const noexcept { return root; }
    const juce::String& getName() const noexcept { return name; }

    /** root/NAME. */
    juce::File getLibraryFolder() const;

    /** root/NAME/NewSamplesPath.txt. */
    juce::File getNewSamplesPathFile() const;

    /** root/NAME/RATE: the working folder of one rate. */
    juce::File getWorkingFolder (const juce::String& rateText) const;

    /** root/NAME/RATE/Z_RATE_256.db. */
    juce::File getWorkingDatabase (const juce::String& rateText) const;

    /** root/NAME/Clustering/RATE. */
    juce::File getClusteringFolder (const juce::String& rateText) const;

    /** root/NAME/Clustering/RATE/Clustered_RATE_256.db. */
    juce::File getLibraryDatabase (const juce::String& rateText) const;

    /** prefix + "_" + RATE + "_256.db". */
    static juce::String databaseFileName (const juce::String& prefix, const juce::String& rateText);

    /**
        Deletes target with its contents only when its parent is exactly expectedParent and its name is a
        plain folder or file name; symbolic links are removed, never followed, at any depth (see
        FolderHandle::removeTree). True when target is gone.
    */
    static bool deleteChildRecursively (const juce::File& expectedParent, const juce::File& target);

private:
    juce::File root;
    juce::String name;
};
} // namespace corpusmaker
