/*
 * Keeps a target's library roots, its current preset and the name and place in its live state in
 * step while folders move, entries are renamed and the host restores states. Each root is held
 * twice, as a template with the folder it expanded to and as an entry under the super root, so the
 * entries can be built again from the templates. A restore comes in through applyDataToTarget,
 * which sets the data first and then moves the current preset to match.
 */
#include "ConfigurationTarget.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryPathTemplate.h>
#include <vesk_plugin/presets/LibraryRootLocation.h>
#include <vesk_plugin/store/Store.h>

#include <optional>

namespace vesk
{
const char* const ConfigurationTarget::pluginName = "Sonaplex Pro";

ConfigurationTarget::RefreshTrigger::RefreshTrigger (ConfigurationTarget& t, std::function<void()> c)
    : target (t)
    , callback (std::move (c))
{
    target.addListener (this);
}

ConfigurationTarget::RefreshTrigger::~RefreshTrigger()
{
    target.removeListener (this);
}

void ConfigurationTarget::RefreshTrigger::presetsChanged()
{
    // Calling an empty std::function throws, so a trigger made without a callback does nothing.
    if (callback)
        callback();
}

// The members declared after userAsks, such as pendingSaves, are not built yet when makeUserAsks
// is given this, so it must not use them.
ConfigurationTarget::ConfigurationTarget (MessageRouter& routerToUse, Store* storeToUse, const juce::String& targetName, const juce::String& targetTypeTag, const juce::String& targetInstanceTag, const juce::String& targetFileKind, ConfigurationTargetList* list)
    : superRoot (new LibrarySuperRoot ("root"))
    , store (storeToUse)
    , name (targetName)
    , typeTag (targetTypeTag)
    , instanceTag (targetInstanceTag)
    , fileKind (targetFileKind)
    , targetList (list)
    , router (routerToUse)
    , messageHandler (routerToUse)
    , userAsks (makeUserAsks (this))
{
    if (targetList != nullptr)
        targetList->add (this);

    // refresh is pure virtual here, so no such message may be handled before the subclass is
    // built.
    messageHandler.addHandler ("notify/refresh_presets", [this] (const Msg&)
                               { refresh(); });
}

ConfigurationTarget::~ConfigurationTarget()
{
    forgetUserAsks();

    if (targetList != nullptr)
        targetList->removeAllInstancesOf (this);

    // Every root refers back to the super root as its parent.
    superRoot->clearLibraryRoots();
}

bool ConfigurationTarget::isReadOnly() const
{
    return superRoot->areAllRootsReadOnly();
}

LibraryFile::Ptr ConfigurationTarget::findDefaultPreset()
{
    return findDefaultPresetIn (*superRoot, fileKind);
}

// Goes through the roots in the order the library gives them and compares names without regard to
// case, so "Default" counts too. Null when no root holds one.
LibraryFile::Ptr ConfigurationTarget::findDefaultPresetIn (const LibrarySuperRoot& library, const juce::String& fileKind)
{
    LibraryFile::List roots;
    library.getChildFolders (roots);
    LibraryFile::Ptr fallback;

    for (auto* root : roots)
    {
        LibraryFile::List files;
        root->getChildFiles (files, fileKind);

        for (auto* file : files)
        {
            if (!file->getDisplayName().equalsIgnoreCase ("default"))
                continue;

            // A writable root's default wins at once; a read-only one only stands in.
            if (!root->isReadOnly())
                return file;

            // The search goes on, as a later root may be writable; with matches in read-only roots
            // A and then B, B's replaces A's. The Ptr keeps the entry alive once files goes out of
            // scope.
            fallback = file;
        }
    }

    return fallback;
}

void ConfigurationTarget::addListener (Listener* listener)
{
    // A listener added twice is still called once per change, and one removal takes it out.
    listeners.addIfNotAlreadyThere (listener);
}

void ConfigurationTarget::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// Calls no listener and leaves the live state's metadata alone; a caller that needs either does it
// itself.
void ConfigurationTarget::setCurrentPreset (LibraryFile::Ptr file)
{
    currentPreset = std::move (file);
}

void ConfigurationTarget::entryMoved (const LibraryFile::Ptr& from, const LibraryFile::Ptr& to)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto* current = dynamic_cast<const LibraryDiskFile*> (currentPreset.get());
    const auto* source = dynamic_cast<const LibraryDiskFile*> (from.get());
    const auto* destination = dynamic_cast<const LibraryDiskFile*> (to.get());

    // A null pointer casts to null, so having no current preset ends here too.
    if (current == nullptr || source == nullptr || destination == nullptr)
        return;

    const auto& file = current->getFile();
    // Decided before setCurrentPreset, which may release the entry that current points to.
    const auto isThePreset = file == source->getFile();

    if (!isThePreset && !file.isAChildOf (source->getFile()))
        return;

    // The same names below the moved folder, now below its new place.
    LibraryFile::Ptr moved = to;

    // Rebuilds the chain of parents one name at a time: with A moved to C and the preset at
    // A/B/x.preset, the parts B and x.preset give C/B under C, then C/B/x.preset under that. For
    // the preset itself JUCE gives the relative path ".", which is skipped, so moved stays the
    // destination entry.
    for (const auto& part : juce::StringArray::fromTokens (file.getRelativePathFrom (source->getFile()), "/", {}))
        if (part != ".")
            moved = new LibraryDiskFile (dynamic_cast<const LibraryDiskFile&> (*moved).getFile().getChildFile (part), moved);

    setCurrentPreset (moved);

    // The live state keeps where its preset now is; a preset renamed takes its new name.
    if (isThePreset)
        nameLiveState (moved, moved->getDisplayName());
    else
        getMetadata().setPlace (getPlaceText (moved));
}

void ConfigurationTarget::nameState (juce::ValueTree& tree, const LibraryFile::Ptr& file, const juce::String& presetName, bool isLiveState) const
{
    PresetMetadata metadata (tree);
    metadata.setName (presetName);
    metadata.setPlace (isLiveState ? getPlaceText (file) : juce::String());
}

void ConfigurationTarget::nameLiveState (const LibraryFile::Ptr& file, const juce::String& presetName)
{
    // Copies of a juce::ValueTree share one node, so what nameState writes through live lands in
    // the store's tree.
    auto live = getStatePath().findOrCreate (false);
    nameState (live, file, presetName, true);
}

void ConfigurationTarget::followRestoredState (const juce::ValueTree& tree)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A state that keeps no place (made before places were kept, or by no preset) has none: the
    // arrows then look its preset up by name as they step.
    const auto place = tree.getChildWithName ("__metadata").getProperty ("place").toString();
    auto restored = place.isNotEmpty() ? findEntryAtPlace (place) : nullptr;
    // Worked out before restored is moved from and the current preset replaced. Two nulls count as
    // the same, one null as a change.
    const auto isSame = restored == nullptr ? currentPreset == nullptr : currentPreset != nullptr && currentPreset->isSameEntry (restored);
    setCurrentPreset (std::move (restored));
    // Counted even when the preset is the same, because the state around it was replaced all the
    // same.
    ++stateReplacements;

    if (!isSame)
        callListenersInReverse();
}

PresetMetadata ConfigurationTarget::getMetadata()
{
    return PresetMetadata (getStatePath().findOrCreate (false));
}

juce::File ConfigurationTarget::findRootFolder (const juce::String& pathTemplate) const
{
    // The store's own setting: the settings list's first may be another instance's, which may
    // not have the disk's answer yet.
    if (store != nullptr)
        return LibraryPathTemplate (pathTemplate, store->getGlobalConfig().getProperty ("library_directory")).getFile();

    return LibraryPathTemplate (pathTemplate).getFile();
}

// Takes the folder already expanded in the template, so the entry and the folder later compared
// for a move agree.
void ConfigurationTarget::addRootEntry (const RootTemplate& root)
{
    LibraryFile::Ptr entry (new LibraryDiskFile (root.folder, root.displayName, superRoot.get(), true));
    juce::ReferenceCountedObjectPtr<LibraryRootLocation> location (new LibraryRootLocation (entry, root.flags));
    superRoot->addLibraryRoot (location->getFile());
}

void ConfigurationTarget::addLibraryRoot (const juce::String& displayName, const juce::String& pathTemplate, int flags)
{
    rootTemplates.push_back ({displayName, pathTemplate, flags, findRootFolder (pathTemplate)});
    addRootEntry (rootTemplates.back());
}

void ConfigurationTarget::followLibraryRootTemplates()
{
    auto hasMoved = false;

    for (auto& root : rootTemplates)
    {
        const auto folder = findRootFolder (root.pathTemplate);
        // Compared before the new folder is stored; once true it stays true, while the loop still
        // updates the remaining templates.
        hasMoved = hasMoved || folder != root.folder;
        root.folder = folder;
    }

    if (!hasMoved)
        return;

    // One moved folder rebuilds all the roots, which keeps them in the order of their templates.
    superRoot->clearLibraryRoots();

    for (const auto& root : rootTemplates)
        addRootEntry (root);

    // The folders are made on the disk looks' thread, so the listeners called next may run before
    // they exist.
    makeRootFolders();
    callListenersInReverse();
}

void ConfigurationTarget::tellUser (const juce::String& notice)
{
    router.sendMessage ({router.getMessageId ("notify/notice"), notice});
}

void ConfigurationTarget::callListenersInReverse()
{
    // A listener may remove entries (itself included) while it is called.
    for (auto i = listeners.size();;)
    {
        --i;

        // Brings the index back into the list when a call has shortened it: of A, B and C, if C
        // removes itself and B, i drops from 2 to 1, is past the end of a list of one, and becomes
        // 0, so A is still called. An emptied list gives -1, which ends the loop.
        if (i >= listeners.size())
            i = listeners.size() - 1;

        if (i < 0)
            break;

        listeners.getUnchecked (i)->presetsChanged();
    }
}

void applyDataToTarget (ConfigurationTarget& target, const juce::ValueTree& tree)
{
    // The host gave this state: it has it already.
    std::optional<Store::QuietChanges> quiet;

    // The optional lets a target without a store go without the guard. Where there is one it lasts
    // to the end of the function, so it also covers the listeners that followRestoredState calls.
    if (auto* store = target.getStore())
        quiet.emplace (*store);

    target.setDataInPlugin (tree);
    // Comes after the data is set, so listeners told of the new preset find the restored state in
    // place.
    target.followRestoredState (tree);
}
} // namespace vesk
