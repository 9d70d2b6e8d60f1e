#pragma once

#include <vesk_plugin/presets/ReadOnlyLibraryFile.h>

namespace vesk
{
/** The synthetic, read-only folder that unites a configuration target's library roots. */
class LibrarySuperRoot : public ReadOnlyLibraryFile
{
public:
    /** A super root with the name and no roots. */
    explicit LibrarySuperRoot (const juce::String& name);

    bool isFolder() const override { return true; }
    bool isTopLevel() const override { return true; }
    juce::String getName() const override { return "root"; }
    juce::String getDisplayName() const override { return name; }
    Ptr withDisplayName (const juce::String& newName) const override;
    juce::Result createFolder() override;
    bool exists() const override { return true; }
    void getChildFolders (List& result) const override;
    void getChildFiles (List&, const juce::String&) const override {}
    void getChildFilesRecursive (List&, const juce::String&) const override {}
    Ptr getChild (const juce::String& childName) const override;
    juce::Result read (juce::String& text) const override;
    Ptr getParent() const override { return nullptr; }
    juce::String getLocation() const override { return "SuperRoot - internal location"; }
    Ptr withExtension (const juce::String& extension) const override;
    bool isSameEntry (const Ptr& other) const override;

    /** Appends a root entry. */
    void addLibraryRoot (Ptr root);

    /** Lets go of every root; their parent links point back here, so the owner calls this to break the cycle. */
    void clearLibraryRoots();

    /** True when every root is read-only, and when there is none. */
    bool areAllRootsReadOnly() const;

    /** The first root, or null. */
    Ptr getFirstRoot() const;

    /** The number of roots. */
    int getNumRoots() const noexcept { return roots.size(); }

private:
    List roots;
    juce::String name;
};
} // namespace vesk
