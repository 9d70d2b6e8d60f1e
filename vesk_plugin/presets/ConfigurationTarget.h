#pragma once

#include <platform/DiskLook.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/presets/LibraryFolderListing.h>
#include <vesk_plugin/presets/LibrarySuperRoot.h>
#include <vesk_plugin/presets/PresetMetadata.h>
#include <vesk_plugin/store/ValueTreePath.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vesk
{
class ConfigurationTargetList;
class Store;

/** One named piece of the plug-in's state that presets, A/B alternates and the preset library
    work on: its identification, its library (a super root over its roots), the store path of
    its live state, and the moves of that state to and from a tree. Registers in a target list
    for its lifetime. Message thread only. */
class ConfigurationTarget
{
public:
    /** Told when the target's library or current preset changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The library or current preset changed. */
        virtual void presetsChanged() = 0;
    };

    /** A listener that runs a callback; joins the target's list while it lives. Destroy it
        before its target. */
    class RefreshTrigger : public Listener
    {
    public:
        /** Stores the callback and adds itself to the target's listeners. */
        RefreshTrigger (ConfigurationTarget& target, std::function<void()> callback);
        /** Leaves the target's listeners. */
        ~RefreshTrigger() override;
        /** Runs the callback. */
        void presetsChanged() override;

    private:
        ConfigurationTarget& target;
        std::function<void()> callback;

        JUCE_DECLARE_NON_COPYABLE (RefreshTrigger)
    };

    /** Stores the members, builds the library (super root "root", no roots), appends itself to
        the list and answers "notify/refresh_presets" with refresh. */
    ConfigurationTarget (MessageRouter& router, Store* store, const juce::String& name, const juce::String& typeTag, const juce::String& instanceTag, const juce::String& fileKind, ConfigurationTargetList* targetList);

    /** Leaves the target list. Listeners must have left already. */
    virtual ~ConfigurationTarget();

    /** True when every library root is read-only (and without roots). */
    virtual bool isReadOnly() const;
    /** Tells the listeners that the library changed. */
    virtual void refresh() = 0;
    /** The "default" preset file: the first one in a writable root, else the last in a read-only
        one. Lists the roots on the calling thread. */
    virtual LibraryFile::Ptr findDefaultPreset();
    /** As findDefaultPreset, in the library of those roots. Any thread, for entries of its own. */
    static LibraryFile::Ptr findDefaultPresetIn (const LibrarySuperRoot& library, const juce::String& fileKind);
    /** Fills out with the state to save. */
    virtual juce::Result getDataFromPlugin (juce::ValueTree& out) = 0;
    /** Makes data the live state. */
    virtual juce::Result setDataInPlugin (const juce::ValueTree& data) = 0;
    /** Where the live state lives in the store. */
    virtual ValueTreePath getStatePath() const = 0;

    /** The display name, e.g. "Plugin Presets". */
    juce::String getName() const { return name; }
    /** The kind of state the target's presets hold, e.g. "Sonaplex Pro_plugin_presets". */
    juce::String getTypeTag() const { return typeTag; }
    /** The tag that finds the target in its list, e.g. "plugin_presets". */
    juce::String getInstanceTag() const { return instanceTag; }
    /** The preset file extension without the dot, e.g. "preset". */
    juce::String getFileKind() const { return fileKind; }
    /** The library. */
    juce::ReferenceCountedObjectPtr<LibrarySuperRoot> getSuperRoot() const { return superRoot; }
    /** The store the target works on. */
    Store* getStore() const noexcept { return store; }

    /** Adds a listener (once). */
    void addListener (Listener* listener);
    /** Removes the listener's first occurrence. */
    void removeListener (Listener* listener);
    /** The preset last saved or loaded, or null. */
    LibraryFile::Ptr getCurrentPreset() const { return currentPreset; }
    /** Makes file (may be null) the current preset. */
    void setCurrentPreset (LibraryFile::Ptr file);
    /** Follows an entry the user moved or renamed from one place to another: when it is the
        current preset, or a folder holding it, the current preset becomes the file at its new
        place, and a preset renamed takes its new name. Memory only. Message thread. */
    void entryMoved (const LibraryFile::Ptr& from, const LibraryFile::Ptr& to);
    /** Loads the default preset when there is one, as the state the instance opens with: no
        news for the host (Store::QuietChanges); the result is not examined. The roots' folders
        are made and the default is looked for and read on the disk looks' thread; the calling
        thread (a host's, building the instance) waits openingWaitMs at most for it, and not at
        all while an earlier instance's look of the same library has not answered. Without the
        disk's answer in time the instance opens with what the module last read of the default
        (nothing for its first), and the disk's answer is applied, as quietly, once it comes,
        unless the state was replaced meanwhile (a restore, a preset loaded). */
    void loadDefaultPreset();
    /** How long loadDefaultPreset waits at most for the disk. */
    static constexpr int openingWaitMs = 500;
    /** The metadata of the live state (its "__metadata" child is created when missing). */
    PresetMetadata getMetadata();

    /** Where entry stands in the library, as a state keeps it: its root's display name, then the
        names below the root, joined by "/"; empty for an entry of no root. Memory only. */
    juce::String getPlaceText (const LibraryFile::Ptr& entry) const;
    /** The entry at a place getPlaceText gave (whether or not it is on disk); null for a text
        that names no root, or a name no entry of a folder can have. Memory only. */
    LibraryFile::Ptr findEntryAtPlace (const juce::String& placeText) const;
    /** A state the host restored was applied: its preset (the place its metadata keeps) is the
        current preset, or none when it keeps no place; the arrows step from it. Memory only.
        Message thread. */
    void followRestoredState (const juce::ValueTree& tree);

    /** Saves the live state into entry (a name without extension; the file kind is appended). */
    juce::Result savePreset (LibraryFile::Ptr entry);
    /** Reads a preset file and makes its state the live state; nothing changes on failure. Reads
        on the calling thread: for the plug-in's own loads, not for what a user waits on. */
    juce::Result loadPreset (LibraryFile::Ptr file);
    /** Loads a preset the user chose as loadPreset does, the file read on the disk looks' thread:
        nothing changes until the disk answers, then the state is applied on the message thread and
        done (when given) hears the outcome. An answer overtaken by a later load or step the user
        asked for is dropped, unapplied and untold. Message thread. */
    void loadPresetForUser (LibraryFile::Ptr file, std::function<void (juce::Result)> done = {});
    /** Saves the live state as it is now into entry as savePreset does, the file written on the
        disk looks' thread; the entry becomes the current preset when the disk answers, unless a
        load the user asked for before the save lands in between. Unless mayReplace (the user
        chose to replace the preset there), the preset is written only where nothing stands by
        then: one that came meanwhile is kept and the save refused. The write is made even when
        JUCE shuts down before the disk answers (DiskLook::postLasting), and a disk that stalled
        and then failed is tried again. done (when given) hears the outcome. Message thread. */
    void savePresetForUser (LibraryFile::Ptr entry, bool mayReplace, std::function<void (juce::Result)> done = {});
    /** Saves the live state as it is now as a new preset named presetName (no extension) into the
        first writable root, the root chosen and the file written on the disk looks' thread, whether
        or not the asker is still there when the disk answers; a disk that stalled and then failed
        is tried again. done (when given) hears the outcome on the message thread, with the entry
        when a preset of that name stands there (nothing is written then: nameTakenRefusal), for
        the asker to ask the user and save into it (savePresetForUser). As savePresetForUser
        otherwise. Message thread. */
    void saveNewPresetForUser (const juce::String& presetName, std::function<void (juce::Result, LibraryFile::Ptr)> done = {});
    /** What the name bar shows of the user's preset work on the disk: brief for the bar itself,
        full for where the words fit (a tooltip, a notice). */
    struct DiskStatus
    {
        juce::String brief, full;
        /** Whether work waits for a disk that has not answered for diskWaitNoticeMs. */
        bool isWaiting = false;
    };
    /** How long the library's disk may take before the name bar says that work waits for it. */
    static constexpr int diskWaitNoticeMs = 1000;
    /** While a save the user asked for is under way, the preset's name with a saving mark; while
        any of the library's loads, steps, saves or preset manager changes waits longer than
        diskWaitNoticeMs on the disk, that it waits, how many, and that nothing is lost; after a
        save failed (until the next lands), that it was not saved and why. Empty otherwise: the
        name bar shows the preset's name. Never waits for the disk. Message thread. */
    DiskStatus getDiskStatus() const;

    /** The disk looks' lane of the library (platform::DiskLook): the loads, steps and saves the
        user asks for, and the preset manager's looks and changes, are made in it one after the
        other in the order asked, however slow the disk; one lane for every target of the module
        over the same folders. Message thread. */
    sonaplex::platform::DiskLook::Lane getDiskLane() const;
    /** The preset text of a state tree (objects encoded, "__ident" last, UTF-8 XML document). */
    juce::String createPresetText (const juce::ValueTree& tree) const;
    /** Fills tree from a preset text; refuses bad text and other root elements than the state node. */
    juce::Result parsePresetText (const juce::String& text, juce::ValueTree& tree) const;
    /** Whether text is a preset of the state node type expectedType (any when empty): a well-formed
        preset document whose root element is that type; else why not. Any thread. */
    static juce::Result checkPresetText (const juce::String& text, const juce::String& expectedType);
    /** Whether the tree's "__ident" type tag is this target's. */
    bool isRightKindOfPreset (const juce::ValueTree& tree) const;
    /** Sets the "__ident" child (appended when missing). */
    void addIdent (juce::ValueTree& tree) const;
    /** Removes the "__ident" child. */
    void removeIdent (juce::ValueTree& tree) const;

    /** Snapshots the live state under name. */
    void storeAlternate (const juce::String& alternateName);
    /** Makes the snapshot name the live state and the current alternate; nothing is applied for
        an empty or unreadable snapshot (the name is still recorded). */
    void recallAlternate (const juce::String& alternateName);
    /** Whether a snapshot is stored under name. */
    bool hasAlternate (const juce::String& alternateName);
    /** Records name as the current alternate. */
    void setCurrentAlternateName (const juce::String& alternateName);
    /** The recorded current alternate, empty when none. */
    juce::String getCurrentAlternateName();
    /** "/alternate/<instance tag>/<name>" in the store. */
    ValueTreePath getAlternatePath (const juce::String& alternateName);

    /** Loads the preset after the current one, wrapping to the first: walked and read on the disk
        looks' thread, from where the user's last load or save still in flight will land (a save makes
        its preset the current one), over the folders as they are at that moment, and applied as
        loadPresetForUser does; done, when given, is told the outcome (a failure when no preset was
        loaded), unless another load asked meanwhile answers instead. A file of the library that is not
        a preset is stepped over, and a notice ("notify/notice") names it and says why, once per file.
        Message thread. */
    void loadNextPreset (std::function<void (juce::Result)> done = {});
    /** Loads the preset before the current one; nothing before the first. As loadNextPreset. */
    void loadPreviousPreset (std::function<void (juce::Result)> done = {});
    /** The next preset file after start in library order, or null. */
    LibraryFile::Ptr findNextPresetFile (LibraryFile::Ptr start);
    /** The last preset file inside folder (files before subfolders, 50 levels at most), or null. */
    LibraryFile::Ptr findLastPresetFile (LibraryFile::Ptr folder) const;

    /** Tells the user a notice ("notify/notice" on the target's router). Message thread. */
    void tellUser (const juce::String& notice);

    /** The plug-in name written into every preset's "__ident". */
    static const char* const pluginName;

protected:
    /** Adds a root for the template path with the caption and flags (see LibraryRootLocation),
        expanded against the store's user library setting when there is a store. */
    void addLibraryRoot (const juce::String& displayName, const juce::String& pathTemplate, int flags);
    /** Builds the roots anew from their templates when a folder they name has moved (the user
        library setting came from the disk, or changed), and tells the listeners. */
    void followLibraryRootTemplates();
    /** Calls presetsChanged on each listener, last registered first. */
    void callListenersInReverse();

private:
    struct UserAsks;

public:
    /** What an opening look found (ConfigurationTargetNavigation.cpp). */
    struct OpeningFind;

private:
    enum class Step
    {
        none,
        next,
        previous
    };

    struct Skipped
    {
        juce::File file;
        juce::String reason;
    };

    struct RootTemplate
    {
        juce::String displayName, pathTemplate;
        int flags = 0;
        juce::File folder;
    };

    struct PendingSave
    {
        LibraryFile::Ptr file;
        juce::String presetName;
        std::function<void (juce::Result)> done;
    };

    /** The save's end, for the name bar: a failure stays shown until a later save lands. */
    void saveEnded (const juce::String& presetName, const juce::Result& result);

    void askUserLoad (LibraryFile::Ptr file, Step step, std::function<void (juce::Result)> done);
    /** Asks the disk looks' thread to make the folders of the roots that want them. */
    void makeRootFolders();
    /** The lane of the looks made as the instance opens: apart from the user's, so that the
        user's saves never wait behind an opening look that a stalled disk holds. */
    sonaplex::platform::DiskLook::Lane getOpeningLane() const;
    /** Applies what an opening look found, as the state the instance opens with. */
    void applyOpeningPreset (const OpeningFind& found);
    juce::File findRootFolder (const juce::String& pathTemplate) const;
    void addRootEntry (const RootTemplate& root);
    /** The live state's metadata names file, the current preset: its name and its place. */
    void nameLiveState (const LibraryFile::Ptr& file, const juce::String& presetName);
    /** A state tree's metadata names file (as presetName), and where it stands when the tree is
        the live state's; a preset file keeps its name only, wherever it is copied to. */
    void nameState (juce::ValueTree& tree, const LibraryFile::Ptr& file, const juce::String& presetName, bool isLiveState) const;
    void tellSkippedFiles (const std::vector<Skipped>& skipped);
    static std::shared_ptr<UserAsks> makeUserAsks (ConfigurationTarget* target);
    void forgetUserAsks();
    juce::Result applyPresetText (const LibraryFile::Ptr& file, const juce::String& text);
    juce::ValueTree getAlternateNode (const juce::String& alternateName);
    juce::ValueTree getTargetAlternateNode();

    juce::ReferenceCountedObjectPtr<LibrarySuperRoot> superRoot;
    std::vector<RootTemplate> rootTemplates;
    Store* store = nullptr;
    LibraryFolderListing folderListing;
    juce::Array<Listener*> listeners;
    juce::String name, typeTag, instanceTag;
    LibraryFile::Ptr currentPreset;
    juce::String fileKind;
    ConfigurationTargetList* targetList = nullptr;
    MessageRouter& router;
    AutoMessageHandler<MessageRouter> messageHandler;
    std::shared_ptr<UserAsks> userAsks;
    LibraryFile::Ptr userLoadAsked;
    std::function<void (juce::Result)> userLoadDone;
    std::map<int, PendingSave> pendingSaves;
    juce::String lastSaveFailure, lastSaveFailureName;
    juce::StringArray skippedFilesTold;
    // Counts the states applied whole (presets loaded, restores): an opening answer that comes
    // late is applied only over the state it would have been applied to.
    std::atomic<std::uint64_t> stateReplacements{0};

    JUCE_DECLARE_NON_COPYABLE (ConfigurationTarget)
};

/** Applies a restored state through the target, as no news for the host, which gave it
    (Store::QuietChanges); the result is not examined. Message thread. */
void applyDataToTarget (ConfigurationTarget& target, const juce::ValueTree& tree);
} // namespace vesk
