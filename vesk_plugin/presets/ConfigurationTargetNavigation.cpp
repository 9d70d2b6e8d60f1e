// Stepping to the next and previous preset of a configuration target's library, the loads and
// saves a user asks for, and the default preset an instance opens with, all of which look at the
// disk on the disk looks' thread.
#include "ConfigurationTarget.h"

#include <platform/DiskLook.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/LibraryRootLocation.h>
#include <vesk_plugin/store/Store.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vesk
{
namespace
{
    using sonaplex::platform::DiskLook;

    // A safety net on top of the visited set and the depth cap: no walk runs away.
    constexpr int maxSteps = 100000;

    // Whether a walk may enter the folder: not too deep, and not a symbolic link back to a folder
    // above it (which would be entered again and again).
    bool mayEnter (const LibraryFile::Ptr& folder)
    {
        if (getLibraryDepth (folder) > kMaxLibraryDepth)
            return false;

        const auto identity = getEntryIdentity (folder);

        for (auto p = folder->getParent(); p != nullptr; p = p->getParent())
            if (getEntryIdentity (p) == identity)
                return false;

        return true;
    }

    LibraryFile::Ptr walkToNext (LibraryFolderListing& listing, LibraryFile::Ptr p, const juce::String& fileKind)
    {
        for (int step = 0; p != nullptr && step < maxSteps; ++step)
        {
            if (p->isFolder() && countEntries (p, fileKind) > 0 && mayEnter (p))
            {
                p = getEntryAt (p, 0, fileKind);
            }
            else
            {
                auto next = listing.getRelative (p, 1, fileKind);

                while (next == nullptr)
                {
                    p = p->getParent();

                    if (p == nullptr)
                        return nullptr;

                    next = listing.getRelative (p, 1, fileKind);
                }

                p = next;
            }

            if (p != nullptr && !p->isFolder())
                return p;
        }

        return nullptr;
    }

    LibraryFile::Ptr findLastIn (LibraryFile::Ptr folder, const juce::String& fileKind)
    {
        constexpr int maxLevels = 50;

        for (int level = 0; folder != nullptr && level <= maxLevels; ++level)
        {
            LibraryFile::List files;
            folder->getChildFiles (files, fileKind);

            if (!files.isEmpty())
                return files.getLast();

            LibraryFile::List folders;
            folder->getChildFolders (folders);
            folder = folders.getLast();
        }

        return nullptr;
    }

    LibraryFile::Ptr stepToNext (LibraryFolderListing& listing, const LibraryFile::Ptr& current, const LibrarySuperRoot& superRoot, const juce::String& fileKind)
    {
        LibraryFile::Ptr next;

        if (current != nullptr)
            next = walkToNext (listing, current, fileKind);

        if (next == nullptr)
            if (auto first = superRoot.getFirstRoot())
                next = walkToNext (listing, first, fileKind);

        return next;
    }

    LibraryFile::Ptr findPresetNamed (LibraryFolderListing& listing, const LibrarySuperRoot& superRoot, const juce::String& name, const juce::String& fileKind)
    {
        auto p = superRoot.getFirstRoot();

        for (int step = 0; p != nullptr && step < maxSteps; ++step)
        {
            p = walkToNext (listing, p, fileKind);

            if (p != nullptr && p->getDisplayName() == name)
                return p;
        }

        return nullptr;
    }

    LibraryFile::Ptr stepToPrevious (LibraryFolderListing& listing, const LibraryFile::Ptr& current, LibrarySuperRoot& superRoot, const juce::String& fileKind)
    {
        if (current == nullptr)
            return findLastIn (&superRoot, fileKind);

        auto p = current;

        for (int step = 0; step < maxSteps; ++step)
        {
            if (auto q = listing.getRelative (p, -1, fileKind))
            {
                for (auto count = countEntries (q, fileKind); count > 0 && mayEnter (q); count = countEntries (q, fileKind))
                    q = getEntryAt (q, count - 1, fileKind);

                p = q;
            }
            else
            {
                p = p->getParent();

                if (p == nullptr)
                    return nullptr;
            }

            if (!p->isFolder())
                return p;
        }

        return nullptr;
    }

    // Where an entry is, in plain values a thread other than the message thread may hold: the
    // index of its library root and the names below it. Entries are counted without atomics, so
    // each thread builds its own from this.
    struct Place
    {
        int rootIndex = -1;
        juce::StringArray names;
        juce::File file;
    };

    struct RootCopy
    {
        juce::File file;
        juce::String displayName;
    };

    const LibraryDiskFile* asDiskFile (const LibraryFile::Ptr& entry)
    {
        return dynamic_cast<const LibraryDiskFile*> (entry.get());
    }

    // Memory only: parents, names and paths, never the disk.
    Place placeOf (const LibraryFile::Ptr& entry, const LibrarySuperRoot& superRoot)
    {
        Place place;

        if (const auto* disk = asDiskFile (entry))
            place.file = disk->getFile();

        LibraryFile::List roots;
        superRoot.getChildFolders (roots);
        juce::StringArray names;

        for (auto p = entry; p != nullptr;)
        {
            const auto parent = p->getParent();

            if (parent == nullptr)
                break;

            if (dynamic_cast<const LibrarySuperRoot*> (parent.get()) != nullptr)
            {
                for (int i = 0; i < roots.size(); ++i)
                    if (roots.getUnchecked (i)->isSameEntry (p))
                        place = {i, names, place.file};

                break;
            }

            names.insert (0, p->getName());
            p = parent;
        }

        return place;
    }

    LibraryFile::Ptr entryAt (const LibrarySuperRoot& superRoot, const Place& place)
    {
        LibraryFile::List roots;
        superRoot.getChildFolders (roots);
        LibraryFile::Ptr entry = roots[place.rootIndex];

        for (const auto& name : place.names)
        {
            const auto* disk = asDiskFile (entry);

            if (disk == nullptr)
                return nullptr;

            entry = new LibraryDiskFile (disk->getFile().getChildFile (name), entry);
        }

        return entry;
    }

    std::vector<RootCopy> copyRoots (const LibrarySuperRoot& superRoot)
    {
        LibraryFile::List roots;
        superRoot.getChildFolders (roots);
        std::vector<RootCopy> copies;

        for (auto* root : roots)
        {
            const auto* disk = dynamic_cast<const LibraryDiskFile*> (root);
            copies.push_back ({disk != nullptr ? disk->getFile() : juce::File(), root->getDisplayName()});
        }

        return copies;
    }

    // The library as the disk looks' thread sees it: entries of its own for the same roots.
    class LookLibrary
    {
    public:
        explicit LookLibrary (const std::vector<RootCopy>& copies)
            : superRoot (new LibrarySuperRoot ("root"))
        {
            for (const auto& copy : copies)
                superRoot->addLibraryRoot (new LibraryDiskFile (copy.file, copy.displayName, superRoot.get(), true));
        }

        ~LookLibrary()
        {
            superRoot->clearLibraryRoots();
        }

        LibraryFile::Ptr find (const Place& place) const
        {
            if (place.rootIndex >= 0)
                return entryAt (*superRoot, place);

            return place.file != juce::File() ? new LibraryDiskFile (place.file, nullptr) : nullptr;
        }

        juce::ReferenceCountedObjectPtr<LibrarySuperRoot> superRoot;

    private:
        JUCE_DECLARE_NON_COPYABLE (LookLibrary)
    };
} // namespace

// What one opening look found: the default preset's place and text, or none.
struct ConfigurationTarget::OpeningFind
{
    bool isFound = false;
    Place place;
    juce::String text;
};

namespace
{
    using OpeningFind = ConfigurationTarget::OpeningFind;

    // The opening looks of the module, by lane (the library's roots): what the last one found,
    // for an instance that opens while the next has not answered, and whether one is out.
    struct OpeningMemory
    {
        std::mutex lock;
        std::map<std::uint64_t, OpeningFind> lastFound;
        std::map<std::uint64_t, bool> isOut;
    };

    OpeningMemory& getOpeningMemory()
    {
        // Never destroyed: a look left behind on a stalled disk writes into it after the statics go.
        static auto* const memory = new OpeningMemory();
        return *memory;
    }

    // One instance's opening look, shared with the thread that builds the instance while it waits.
    struct OpeningAnswer
    {
        std::mutex lock;
        std::condition_variable came;
        bool hasCome = false;
        OpeningFind found;
        bool isTaken = false; // applied, or given up, by one of the two
        // The building thread's count of the states applied, once it opened without the answer.
        std::optional<std::uint64_t> replacementsAtOpening;
    };

    // A save met by a disk that stalled and then failed (a network mount that gave up on the
    // calls it held, then came back) is made again: what the user saved is not lost to the stall.
    // A disk that refuses at once is told at once.
    constexpr int stalledSaveTries = 3;
    constexpr int stalledSaveRetryMs = 200;

    template <typename Attempt>
    auto saveThroughStalls (Attempt attempt)
    {
        for (int tries = 1;; ++tries)
        {
            const auto start = std::chrono::steady_clock::now();
            auto outcome = attempt();
            const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();

            if (outcome.wasOk() || tries >= stalledSaveTries || tookMs < DiskLook::stallMs)
                return outcome;

            std::this_thread::sleep_for (std::chrono::milliseconds (stalledSaveRetryMs));
        }
    }

    void makeFolders (const std::vector<juce::File>& folders)
    {
        // An existing folder answers with a failure; one that can't be made shows when a preset
        // is written into it.
        for (const auto& folder : folders)
            if (folder != juce::File())
                LibraryDiskFile (folder, {}, nullptr, true).createFolderStructure();
    }
} // namespace

// Shared by the target and the looks it asked for. The message thread's half and the look
// thread's half are apart, so neither waits for the other.
struct ConfigurationTarget::UserAsks
{
    // Message thread: null once the target is gone.
    ConfigurationTarget* target = nullptr;
    int latestLoad = 0;
    int loadsInFlight = 0;
    int latestSave = 0;
    int savesInFlight = 0;

    // The library's lane, one look at a time: where the user's latest load or save lands, so a
    // step asked before it answered starts there, as it would have once it was shown; the
    // library as that thread sees it (the roots never change) and the stepping listing it keeps,
    // as the target keeps one.
    std::optional<Place> lookSideCurrent;
    std::unique_ptr<LookLibrary> library;
    LibraryFolderListing listing;

    // The lane's thread, as a save is made: a step asked after it starts where it leaves the
    // current preset. A save asked after a load in flight leaves it the load's; the first in
    // flight starts from the current preset when it was asked (current), a failed one stays there.
    void followSave (bool afterALoad, bool afterAnother, const std::optional<Place>& current, const std::optional<Place>& saved)
    {
        if (!afterAnother)
            lookSideCurrent = current;

        if (saved.has_value() && !afterALoad)
            lookSideCurrent = saved;
    }

    // Message thread: the save saveId, taken from the target's waiting ones; empty once the target
    // or that save has gone, its answer then landing nowhere.
    std::map<int, PendingSave>::node_type takeSave (int saveId) const
    {
        return target != nullptr ? target->pendingSaves.extract (saveId) : std::map<int, PendingSave>::node_type();
    }
};

std::shared_ptr<ConfigurationTarget::UserAsks> ConfigurationTarget::makeUserAsks (ConfigurationTarget* target)
{
    auto asks = std::make_shared<UserAsks>();
    asks->target = target;
    return asks;
}

void ConfigurationTarget::forgetUserAsks()
{
    userAsks->target = nullptr;
}

juce::String ConfigurationTarget::getPlaceText (const LibraryFile::Ptr& entry) const
{
    if (entry == nullptr)
        return {};

    const auto place = placeOf (entry, *superRoot);
    LibraryFile::List roots;
    superRoot->getChildFolders (roots);

    if (!juce::isPositiveAndBelow (place.rootIndex, roots.size()))
        return {};

    juce::StringArray parts (roots.getUnchecked (place.rootIndex)->getDisplayName());
    parts.addArray (place.names);
    return parts.joinIntoString ("/");
}

LibraryFile::Ptr ConfigurationTarget::findEntryAtPlace (const juce::String& placeText) const
{
    // Read from a state a host or a preset file gave: each name stays one entry inside its
    // folder, so no place leads out of the library.
    auto parts = juce::StringArray::fromTokens (placeText, "/", {});

    if (parts.size() < 2 || parts.size() > kMaxLibraryDepth)
        return nullptr;

    LibraryFile::List roots;
    superRoot->getChildFolders (roots);
    Place place;

    for (int i = 0; i < roots.size(); ++i)
        if (roots.getUnchecked (i)->getDisplayName() == parts[0])
            place.rootIndex = i;

    parts.remove (0);

    if (place.rootIndex < 0 || std::any_of (parts.begin(), parts.end(), [] (const juce::String& part)
                                            { return checkLibraryName (part).failed(); }))
        return nullptr;

    place.names = parts;
    return entryAt (*superRoot, place);
}

LibraryFile::Ptr ConfigurationTarget::findNextPresetFile (LibraryFile::Ptr start)
{
    return walkToNext (folderListing, std::move (start), fileKind);
}

LibraryFile::Ptr ConfigurationTarget::findLastPresetFile (LibraryFile::Ptr folder) const
{
    return findLastIn (std::move (folder), fileKind);
}

sonaplex::platform::DiskLook::Lane ConfigurationTarget::getDiskLane() const
{
    juce::String name ("preset library");

    for (const auto& root : copyRoots (*superRoot))
        name << "\n"
             << root.file.getFullPathName();

    return DiskLook::getLane (name);
}

void ConfigurationTarget::loadNextPreset (std::function<void (juce::Result)> done)
{
    askUserLoad (nullptr, Step::next, std::move (done));
}

void ConfigurationTarget::loadPreviousPreset (std::function<void (juce::Result)> done)
{
    askUserLoad (nullptr, Step::previous, std::move (done));
}

void ConfigurationTarget::loadPresetForUser (LibraryFile::Ptr file, std::function<void (juce::Result)> done)
{
    if (file == nullptr)
    {
        if (done)
            done (juce::Result::fail ("No preset(s)"));

        return;
    }

    askUserLoad (std::move (file), Step::none, std::move (done));
}

void ConfigurationTarget::askUserLoad (LibraryFile::Ptr file, Step step, std::function<void (juce::Result)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto asks = userAsks;
    const auto generation = ++asks->latestLoad;
    // A save still in flight makes its preset the current one first, in the lane's order.
    const auto afterAnotherLoad = asks->loadsInFlight > 0 || asks->savesInFlight > 0;
    ++asks->loadsInFlight;

    // Kept here, not in the look: entries and callbacks belong to the message thread.
    userLoadAsked = file;
    userLoadDone = std::move (done);

    std::optional<Place> current;
    juce::String currentName;

    if (currentPreset != nullptr)
        current = placeOf (currentPreset, *superRoot);
    else if (const auto state = getStatePath().find(); state.isValid())
        currentName = state.getChildWithName ("__metadata").getProperty ("name").toString(); // a state kept before places were

    const auto chosen = file != nullptr ? placeOf (file, *superRoot) : Place();

    const auto statePath = getStatePath();
    const auto& elements = statePath.getElements();
    const auto expectedType = elements.empty() ? juce::String() : elements.back().type.toString();

    DiskLook::post (getDiskLane(), [asks, generation, afterAnotherLoad, current, currentName, chosen, step, expectedType, roots = copyRoots (*superRoot), kind = fileKind]() -> DiskLook::Answer
                    {
                        if (asks->library == nullptr)
                            asks->library = std::make_unique<LookLibrary> (roots);

                        const auto& library = *asks->library;

                        // Each step lists the folders as they are now: a preset added, renamed or
                        // removed since the last step is followed.
                        asks->listing = LibraryFolderListing();

                        if (!afterAnotherLoad)
                        {
                            asks->lookSideCurrent = current;

                            // A state kept with its preset's name only steps from the first
                            // preset of that name in library order.
                            if (!current.has_value() && currentName.isNotEmpty() && step != Step::none)
                                if (auto named = findPresetNamed (asks->listing, *library.superRoot, currentName, kind))
                                    asks->lookSideCurrent = placeOf (named, *library.superRoot);
                        }

                        juce::String text;
                        auto read = juce::Result::fail ("No preset(s)");
                        LibraryFile::Ptr found;
                        std::vector<Skipped> skipped;
                        juce::StringArray skippedIdentities;
                        auto start = step != Step::none && asks->lookSideCurrent.has_value() ? library.find (*asks->lookSideCurrent) : nullptr;

                        for (int tries = 0; tries < maxSteps; ++tries)
                        {
                            if (step == Step::none)
                                found = library.find (chosen);
                            else
                                found = step == Step::next ? stepToNext (asks->listing, start, *library.superRoot, kind)
                                                           : stepToPrevious (asks->listing, start, *library.superRoot, kind);

                            if (found == nullptr)
                                break;

                            read = found->read (text);

                            if (read.wasOk() && step != Step::none)
                                read = checkPresetText (text, expectedType);

                            // A chosen preset is loaded or its failure told; a step goes on over a
                            // file that is no preset, once round the library at most.
                            if (read.wasOk() || step == Step::none)
                                break;

                            const auto identity = getEntryIdentity (found);

                            if (skippedIdentities.contains (identity))
                            {
                                found = nullptr;
                                read = juce::Result::fail ("No preset(s)");
                                break;
                            }

                            skippedIdentities.add (identity);

                            // A file gone between the listing and the read is simply passed.
                            if (found->exists())
                                skipped.push_back ({asDiskFile (found) != nullptr ? asDiskFile (found)->getFile() : juce::File(), read.getErrorMessage()});
                            start = found;
                            found = nullptr;
                            read = juce::Result::fail ("No preset(s)");
                        }

                        Place landed;

                        if (found != nullptr)
                        {
                            landed = placeOf (found, *library.superRoot);

                            if (read.wasOk())
                                asks->lookSideCurrent = landed;
                        }

                        return [asks, generation, step, wasFound = found != nullptr, landed, text, read, skipped]
                        {
                            --asks->loadsInFlight;
                            auto* self = asks->target;

                            if (self == nullptr)
                                return;

                            self->tellSkippedFiles (skipped);

                            if (generation != asks->latestLoad)
                                return;

                            auto entry = step == Step::none ? self->userLoadAsked : entryAt (*self->superRoot, landed);
                            const auto tell = std::move (self->userLoadDone);
                            self->userLoadAsked = nullptr;
                            self->userLoadDone = nullptr;

                            // A step with nowhere to go, or a place that left the library, is no load;
                            // a chosen preset that could not be looked at is told as a failed one.
                            if (!wasFound || entry == nullptr)
                            {
                                if (tell)
                                    tell (read.failed() ? read : juce::Result::fail ("No preset(s)"));

                                return;
                            }

                            const auto result = read.failed() ? read : self->applyPresetText (entry, text);

                            if (tell)
                                tell (result);
                        }; });
}

void ConfigurationTarget::tellSkippedFiles (const std::vector<Skipped>& skipped)
{
    for (const auto& file : skipped)
    {
        const auto path = file.file.getFullPathName();

        // Once per file: the arrows pass it again and again, and the user has been told.
        if (skippedFilesTold.contains (path))
            continue;

        skippedFilesTold.add (path);
        tellUser ("The preset arrows skip " + path.quoted() + ": it is in the presets folder but is not a preset. " + file.reason + " Remove it from the presets folder, or save a preset over it, to stop this.");
    }
}

void ConfigurationTarget::savePresetForUser (LibraryFile::Ptr entry, bool mayReplace, std::function<void (juce::Result)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto tellNow = [&done] (const juce::Result& result)
    {
        if (done)
            done (result);
    };

    if (entry == nullptr)
        return tellNow (juce::Result::fail ("The preset has no valid name."));

    juce::ValueTree tree;

    if (getDataFromPlugin (tree).failed())
        return tellNow (juce::Result::fail ("getDataFromPlugin()"));

    // The state as the user saw it when asking; named after the file entry, so a full stop
    // inside the name survives.
    const auto file = entry->withExtension (fileKind);
    const auto presetName = file->getDisplayName();
    nameState (tree, file, presetName, false);

    auto asks = userAsks;
    const auto saveId = ++asks->latestSave;
    const auto afterALoad = asks->loadsInFlight > 0;
    const auto afterAnother = afterALoad || asks->savesInFlight > 0;
    ++asks->savesInFlight;
    pendingSaves[saveId] = {file, presetName, std::move (done)};

    DiskLook::postLasting (getDiskLane(), [asks, saveId, afterALoad, afterAnother, current = currentPreset != nullptr ? std::optional<Place> (placeOf (currentPreset, *superRoot)) : std::nullopt, mayReplace, place = placeOf (file, *superRoot), text = createPresetText (tree), roots = copyRoots (*superRoot)]() -> DiskLook::Answer
                           {
                        const LookLibrary library (roots);
                        const auto written = library.find (place);
                        auto result = juce::Result::fail ("There is no place to save to.");

                        if (written != nullptr)
                            result = saveThroughStalls ([&]
                                                        { return mayReplace ? written->write (text) : written->writeNew (text); });

                        // Another instance or program may have made it since the user was asked.
                        if (result.getErrorMessage() == LibraryFile::nameTakenRefusal)
                            result = juce::Result::fail ("A preset named " + written->getDisplayName().quoted() + " was made while this one was saved, and is kept. Save again to replace it, or choose another name.");

                        asks->followSave (afterALoad, afterAnother, current, result.wasOk() ? std::optional<Place> (place) : std::nullopt);

                        return [asks, saveId, afterALoad, result]
                        {
                            --asks->savesInFlight;
                            auto pending = asks->takeSave (saveId);

                            if (pending.empty())
                                return;

                            auto* self = asks->target;
                            auto& save = pending.mapped();
                            self->saveEnded (save.presetName, result);

                            if (result.wasOk())
                            {
                                // A load asked for before the save has landed since: the live
                                // state is that preset's now, not the one saved.
                                if (!afterALoad)
                                    self->setCurrentPreset (save.file);

                                self->callListenersInReverse();

                                if (!afterALoad)
                                    self->nameLiveState (save.file, save.presetName);
                            }

                            if (save.done)
                                save.done (result);
                        }; });
}

void ConfigurationTarget::saveNewPresetForUser (const juce::String& presetName, std::function<void (juce::Result, LibraryFile::Ptr)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::ValueTree tree;

    if (getDataFromPlugin (tree).failed())
    {
        if (done)
            done (juce::Result::fail ("getDataFromPlugin()"), nullptr);

        return;
    }

    // The state as the user saw it when asking.
    nameState (tree, nullptr, presetName, false);

    auto asks = userAsks;
    const auto saveId = ++asks->latestSave;
    const auto afterALoad = asks->loadsInFlight > 0;
    const auto afterAnother = afterALoad || asks->savesInFlight > 0;
    ++asks->savesInFlight;
    auto& pending = pendingSaves[saveId];
    pending.presetName = presetName;

    // The entry of the answer, which the pending save's done hears.
    auto taken = std::make_shared<LibraryFile::Ptr>();
    pending.done = [done = std::move (done), taken] (juce::Result result)
    {
        if (done)
            done (result, *taken);
    };

    DiskLook::postLasting (getDiskLane(), [asks, saveId, afterALoad, afterAnother, current = currentPreset != nullptr ? std::optional<Place> (placeOf (currentPreset, *superRoot)) : std::nullopt, presetName, taken, text = createPresetText (tree), roots = copyRoots (*superRoot), kind = fileKind]() -> DiskLook::Answer
                           {
                        const LookLibrary library (roots);
                        Place place;
                        auto isTaken = false;

                        // Whatever the asker does meanwhile (its editor closed), the save is made.
                        const auto result = saveThroughStalls ([&]
                                                               {
                                                                   LibraryFile::List rootEntries;
                                                                   library.superRoot->getChildFolders (rootEntries);
                                                                   isTaken = false;
                                                                   place = {};

                                                                   for (auto* root : rootEntries)
                                                                   {
                                                                       if (asDiskFile (root) == nullptr || root->isReadOnly())
                                                                           continue;

                                                                       const auto entry = root->getChild (presetName)->withExtension (kind);
                                                                       place = placeOf (entry, *library.superRoot);

                                                                       if (entry->exists())
                                                                       {
                                                                           isTaken = true;
                                                                           return juce::Result::fail (LibraryFile::nameTakenRefusal);
                                                                       }

                                                                       // The opening's look, in a lane of its own, may not have made it yet.
                                                                       makeFolders ({asDiskFile (root)->getFile()});
                                                                       return entry->writeNew (text);
                                                                   }

                                                                   return juce::Result::fail ("no save location found"); });

                        asks->followSave (afterALoad, afterAnother, current, result.wasOk() ? std::optional<Place> (place) : std::nullopt);

                        return [asks, saveId, afterALoad, result, place, isTaken, taken]
                        {
                            --asks->savesInFlight;
                            auto pending = asks->takeSave (saveId);

                            if (pending.empty())
                                return;

                            auto* self = asks->target;
                            auto& save = pending.mapped();
                            const auto entry = place.rootIndex >= 0 ? entryAt (*self->superRoot, place) : nullptr;

                            // A name taken is a question for the user, not a failed save.
                            if (!isTaken)
                                self->saveEnded (save.presetName, result);

                            if (result.wasOk() && entry != nullptr)
                            {
                                if (!afterALoad)
                                    self->setCurrentPreset (entry);

                                self->callListenersInReverse();

                                if (!afterALoad)
                                    self->nameLiveState (entry, save.presetName);
                            }

                            // A preset of the name stands there: the asker may ask the user and
                            // save into it.
                            *taken = isTaken ? entry : nullptr;

                            if (save.done)
                                save.done (result);
                        }; });
}

void ConfigurationTarget::saveEnded (const juce::String& presetName, const juce::Result& result)
{
    lastSaveFailure = result.failed() ? result.getErrorMessage() : juce::String();
    lastSaveFailureName = result.failed() ? presetName : juce::String();
}

ConfigurationTarget::DiskStatus ConfigurationTarget::getDiskStatus() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto lane = DiskLook::getLaneState (getDiskLane());
    const auto isWaiting = lane.busyMs >= diskWaitNoticeMs;
    juce::String folder;

    for (const auto& root : copyRoots (*superRoot))
        if (folder.isEmpty() && root.file != juce::File())
            folder = root.file.getFullPathName();

    const auto others = [&lane] (int saves)
    {
        const auto more = lane.numWaiting - saves;
        return more <= 0 ? juce::String() : " " + juce::String (more) + (more == 1 ? " other preset action waits" : " other preset actions wait") + " behind, in order.";
    };
    const auto notAnswering = "the presets folder " + folder.quoted() + " has not answered for " + juce::String (lane.busyMs / 1000) + " s (a network disk gone, or a disk waking up)";

    if (!pendingSaves.empty())
    {
        const auto& newest = pendingSaves.rbegin()->second;
        const auto count = (int) pendingSaves.size();

        if (!isWaiting)
            return {newest.presetName + " (saving...)", "Saving " + newest.presetName.quoted() + "...", false};

        return {newest.presetName + " (saving waits: presets folder not answering)",
                "Saving " + newest.presetName.quoted() + (count > 1 ? " (and " + juce::String (count - 1) + " earlier save(s))" : juce::String())
                    + " waits: " + notAnswering + ". Nothing is lost: it is saved as soon as the disk answers." + others (count),
                true};
    }

    if (isWaiting)
        return {"Presets folder not answering: " + juce::String (lane.numWaiting) + (lane.numWaiting == 1 ? " preset action waits" : " preset actions wait"),
                "Preset loads and changes wait: " + notAnswering + ". Nothing is lost: " + juce::String (lane.numWaiting) + (lane.numWaiting == 1 ? " action is" : " actions are") + " done, in order, as soon as the disk answers.",
                true};

    if (lastSaveFailure.isNotEmpty())
        return {lastSaveFailureName + " (not saved)", lastSaveFailure, false};

    return {};
}

sonaplex::platform::DiskLook::Lane ConfigurationTarget::getOpeningLane() const
{
    juce::String name ("preset library opening");

    for (const auto& root : copyRoots (*superRoot))
        name << "\n"
             << root.file.getFullPathName();

    return DiskLook::getLane (name);
}

void ConfigurationTarget::makeRootFolders()
{
    std::vector<juce::File> folders;

    for (const auto& root : rootTemplates)
        if ((root.flags & LibraryRootLocation::createFolderStructureFlag) != 0)
            folders.push_back (root.folder);

    if (!folders.empty())
        DiskLook::post (getOpeningLane(), [folders]() -> DiskLook::Answer
                        {
                            makeFolders (folders);
                            return {}; });
}

void ConfigurationTarget::loadDefaultPreset()
{
    std::vector<juce::File> folders;

    for (const auto& root : rootTemplates)
        if ((root.flags & LibraryRootLocation::createFolderStructureFlag) != 0)
            folders.push_back (root.folder);

    const auto lane = getOpeningLane();
    const auto laneKey = static_cast<std::uint64_t> (lane);
    auto& memory = getOpeningMemory();
    std::optional<OpeningFind> lastFound;
    auto isAnotherOut = false;
    {
        const std::lock_guard<std::mutex> guard (memory.lock);
        isAnotherOut = memory.isOut[laneKey];
        memory.isOut[laneKey] = true;

        if (const auto known = memory.lastFound.find (laneKey); known != memory.lastFound.end())
            lastFound = known->second;
    }

    auto answer = std::make_shared<OpeningAnswer>();

    DiskLook::post (lane, [answer, folders, laneKey, asks = userAsks, roots = copyRoots (*superRoot), kind = fileKind]() -> DiskLook::Answer
                    {
                        makeFolders (folders);

                        OpeningFind found;
                        const LookLibrary library (roots);

                        if (auto file = findDefaultPresetIn (*library.superRoot, kind))
                        {
                            juce::String text;

                            if (file->read (text).wasOk())
                                found = {true, placeOf (file, *library.superRoot), text};
                        }

                        {
                            auto& opened = getOpeningMemory();
                            const std::lock_guard<std::mutex> guard (opened.lock);
                            opened.lastFound[laneKey] = found;
                            opened.isOut[laneKey] = false;
                        }
                        {
                            const std::lock_guard<std::mutex> guard (answer->lock);
                            answer->found = found;
                            answer->hasCome = true;
                        }
                        answer->came.notify_all();

                        return [answer, asks]
                        {
                            auto* self = asks->target;

                            if (self == nullptr)
                                return;

                            {
                                const std::lock_guard<std::mutex> guard (answer->lock);

                                // Taken by the thread that built the instance, or still to be.
                                if (answer->isTaken || !answer->replacementsAtOpening.has_value())
                                    return;

                                answer->isTaken = true;
                            }

                            // Late: only over the state the instance opened with.
                            if (self->stateReplacements == *answer->replacementsAtOpening)
                                self->applyOpeningPreset (answer->found);
                        }; });

    // A disk that answers as disks do is waited for; one that stalls holds no host for long, and
    // none at all once an earlier instance's look is known to be out on it.
    {
        std::unique_lock<std::mutex> guard (answer->lock);

        if (!isAnotherOut)
            answer->came.wait_for (guard, std::chrono::milliseconds (openingWaitMs), [&answer]
                                   { return answer->hasCome; });

        answer->isTaken = answer->hasCome;
    }

    if (answer->isTaken)
        return applyOpeningPreset (answer->found);

    if (lastFound.has_value())
        applyOpeningPreset (*lastFound);

    const std::lock_guard<std::mutex> guard (answer->lock);

    // It came while the last one found was applied.
    if (answer->hasCome)
    {
        answer->isTaken = true;
        applyOpeningPreset (answer->found);
    }
    else
    {
        answer->replacementsAtOpening = stateReplacements.load();
    }
}

void ConfigurationTarget::applyOpeningPreset (const OpeningFind& found)
{
    // The state an instance opens with is no change the host has to save.
    std::optional<Store::QuietChanges> quiet;

    if (store != nullptr)
        quiet.emplace (*store);

    if (auto entry = found.isFound ? entryAt (*superRoot, found.place) : nullptr)
        applyPresetText (entry, found.text);
}
} // namespace vesk
