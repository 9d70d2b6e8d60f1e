#include "GlobalConfig.h"

#include <platform/DiskLook.h>
#include <platform/PlatformFolders.h>
#include <vesk_core/messaging/ProcessEnd.h>
#include <vesk_core/serialisation/SerializableFactory.h>
#include <vesk_core/serialisation/StrictXmlReader.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/DataFolders.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace vesk
{
namespace
{
    const char* const sourceFile = "vesk_plugin/store/configuration";
    const juce::Identifier configType ("config");
    const juce::Identifier objectPropertyNameKey ("object_property_name");

    // The process-wide list of live settings objects, oldest first. Changed when stores are built
    // and destroyed; the spin lock keeps readers on other threads safe. On the heap and never
    // destroyed: the timers of instances a host never deletes read it while the process ends.
    struct SettingsList
    {
        juce::SpinLock lock;
        juce::Array<GlobalConfig*> configs;
    };

    SettingsList& getSettingsList()
    {
        static auto* const list = new SettingsList();
        return *list;
    }

    GlobalConfig::FileStamp stampOf (const juce::File& f)
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path p (f.getFullPathName().toStdString());

        GlobalConfig::FileStamp stamp;
        stamp.exists = fs::exists (p, ec) && !ec;

        if (!stamp.exists)
            return stamp;

        // Nanosecond times: JUCE reports whole seconds on Linux, too coarse to see two
        // saves of one second apart.
        const auto time = fs::last_write_time (p, ec);

        if (!ec)
            stamp.modifiedNs = (juce::int64) std::chrono::duration_cast<std::chrono::nanoseconds> (time.time_since_epoch()).count();

        const auto size = fs::is_regular_file (p, ec) ? fs::file_size (p, ec) : 0;
        stamp.size = ec ? -1 : (juce::int64) size;
        return stamp;
    }

    void report (int severity, const char* line, const juce::String& message)
    {
        reportError (severity, line, sourceFile, message);
    }

    bool isObjectNodeFor (const juce::ValueTree& child, const std::set<juce::Identifier>& keys)
    {
        if (!child.hasType (getSerializedObjectType()))
            return false;

        const auto name = child.getProperty (objectPropertyNameKey).toString();
        return name.isNotEmpty() && keys.count (juce::Identifier (name)) > 0;
    }

    bool sameAsText (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const auto xa = a.createXml();
        const auto xb = b.createXml();

        if (xa == nullptr || xb == nullptr)
            return xa == xb;

        return juce::ValueTree::fromXml (*xa).isEquivalentTo (juce::ValueTree::fromXml (*xb));
    }

    // A tree read from the file, or the report line of why reading failed.
    struct ReadResult
    {
        juce::ValueTree tree;
        const char* failedLine = nullptr;
    };

    ReadResult readSettingsTree (const juce::File& file, bool decode)
    {
        // The strict reader refuses special files, oversized or broken text and anything but
        // the plain element tree the writer produces, before JUCE's parser sees a byte.
        const auto read = StrictXmlReader::readFile (file, {GlobalConfig::maximumFileBytes, GlobalConfig::maximumDepth});

        if (!read.wasOk() || !read.element->hasTagName (configType.toString()))
            return {{}, "79"};

        auto tree = juce::ValueTree::fromXml (*read.element);

        if (!tree.isValid())
            return {{}, "79"};

        if (decode && !deserializeValueTree (tree))
            return {{}, "86"};

        return {tree, nullptr};
    }
    bool writeAtomically (const juce::File& file, const juce::String& text)
    {
        const auto folder = file.getParentDirectory();
        folder.createDirectory();

        // Written beside the target and renamed over it, so a reader never sees half a file.
        const juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temp.getFile());

            if (!out.openedOk() || !out.writeText (text, false, false, "\n"))
                return false;

            out.flush();

            if (!out.getStatus().wasOk())
                return false;
        }

        return std::rename (temp.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
    }
} // namespace

struct GlobalConfig::Writes
{
    std::mutex lock;
    bool hasWritten = false;
    juce::uint64 writtenCount = 0;
};

// What a look takes to the disk: copies only, never the store's trees.
struct GlobalConfig::Task
{
    juce::File file;
    FileStamp knownStamp;
    bool isSave = false;
    juce::ValueTree local; // "config" encoded, a tree of its own (saves only)
    std::set<juce::Identifier> changedKeys;
    bool childrenChanged = false;
    juce::uint64 changeCount = 0;
};

// What the disk answered: for a look, the file's stamp and the tree read when it changed; for a
// save, whether it was written and the merged tree when other instances had written meanwhile.
struct GlobalConfig::Finding
{
    FileStamp stamp;
    juce::ValueTree tree;
    const char* failedLine = nullptr;
    bool isWritten = false;
    bool isSuperseded = false;
    bool othersChanged = false;
    juce::String blocked;
};

GlobalConfig::GlobalConfig (const ValueTreePath& configPath, const juce::File& settingsFile)
    : watcher (configPath)
    , file (settingsFile != juce::File() ? settingsFile : getUserDataFolder().getChildFile ("settings.dat"))
    , writes (std::make_shared<Writes>())
    , self (std::make_shared<GlobalConfig*> (this))
{
    watcher.refresh();
    // Read where the instance is built: its settings are complete before anything asks for them.
    load();
    shareProperties();

    auto& lists = watcher.getCallbacks();
    lists.onChildAdded.add ([this] (juce::ValueTree, juce::ValueTree)
                            { markStructureChanged(); });
    lists.onChildRemoved.add ([this] (juce::ValueTree, juce::ValueTree)
                              { markStructureChanged(); });
    lists.onChildOrderChanged.add ([this] (juce::ValueTree)
                                   { markStructureChanged(); });
    lists.onPropertyChanged.add ([this] (juce::ValueTree tree, juce::Identifier property)
                                 { markChanged (tree, property); });

    startTimer (pollIntervalMs);
}

GlobalConfig::~GlobalConfig()
{
    stopTimer();
    // Answers still on their way find nothing to apply.
    self.reset();

    if (dirty)
        finishSaving();
}

void GlobalConfig::finishSaving()
{
    const auto task = std::make_shared<const Task> (makeTask (true));

    // Through the disk looks while they run: the message thread waits a bounded time, and a
    // stalled disk keeps the save queued rather than the host. Not once JUCE's shutdown has ended
    // the looks' thread (nothing must start it again then), nor on another thread, which the
    // message thread does not wait for.
    if (juce::MessageManager::existsAndIsCurrentThread() && !ProcessEnd::hasBegun()
        && sonaplex::platform::DiskLook::getInstanceWithoutCreating() != nullptr)
    {
        const auto done = std::make_shared<juce::WaitableEvent>();
        sonaplex::platform::DiskLook::post ([task, writesOfThis = writes, done]() -> sonaplex::platform::DiskLook::Answer
                                            {
                                                visit (*task, *writesOfThis);
                                                done->signal();
                                                return {}; });
        done->wait (finalSaveWaitMs);
        return;
    }

    visit (*task, *writes);
}

const juce::var& GlobalConfig::getProperty (const juce::Identifier& name) const
{
    return watcher.getProperty (name);
}

juce::var GlobalConfig::getSharedProperty (const juce::Identifier& name) const
{
    const std::lock_guard<std::mutex> guard (sharedLock);
    return sharedProperties[name];
}

void GlobalConfig::shareProperties()
{
    const auto node = watcher.getNode();
    juce::NamedValueSet properties;

    for (int i = 0; node.isValid() && i < node.getNumProperties(); ++i)
    {
        const auto name = node.getPropertyName (i);
        properties.set (name, node.getProperty (name));
    }

    const std::lock_guard<std::mutex> guard (sharedLock);
    std::swap (sharedProperties, properties);
}

void GlobalConfig::setDefault (const juce::Identifier& name, const juce::var& value)
{
    auto node = watcher.getNode();

    if (node.isValid() && (!node.hasProperty (name) || node.getProperty (name).isVoid()))
        node.setProperty (name, value, nullptr);
}

void GlobalConfig::setValue (const juce::Identifier& name, const juce::var& value)
{
    auto node = watcher.getNode();

    if (node.isValid())
        node.setProperty (name, value, nullptr);
}

void GlobalConfig::markChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    dirty = true;
    ++changeCount;

    if (tree == watcher.getNode())
    {
        changedKeys.insert (property);
        shareProperties();
    }
    else
    {
        childrenChanged = true;
    }
}

void GlobalConfig::markStructureChanged()
{
    dirty = true;
    ++changeCount;
    childrenChanged = true;
}

void GlobalConfig::reportUnreadable (const char* line, const FileStamp& stamp)
{
    // Once per version of the file: polling the same broken file says nothing new.
    if (!hasReportedRead || lastReportedStamp != stamp)
        report (2, line, "Error reading file " + file.getFullPathName() + ". Invalid format.");

    hasReportedRead = true;
    lastReportedStamp = stamp;
}

bool GlobalConfig::load()
{
    const auto stamp = stampOf (file);

    if (!stamp.exists)
    {
        lastStamp = stamp;
        return true;
    }

    const auto result = readSettingsTree (file, true);
    lastStamp = stamp;

    if (result.failedLine != nullptr)
    {
        reportUnreadable (result.failedLine, stamp);
        return false;
    }

    adopt (result.tree);
    return true;
}

void GlobalConfig::adopt (juce::ValueTree tree)
{
    // The swap holds back every watcher call under /config and replays it when complete; it
    // changes nothing inside the node this object listens to, so it does not mark it dirty.
    if (watcher.getNode().isValid())
        watcher.replaceNode (tree);

    shareProperties();
}

GlobalConfig::Task GlobalConfig::makeTask (bool isSave) const
{
    Task task;
    task.file = file;
    task.knownStamp = lastStamp;
    task.isSave = isSave;
    task.changeCount = changeCount;

    if (isSave)
    {
        task.local = serializeValueTree (watcher.getNode());
        task.changedKeys = changedKeys;
        task.childrenChanged = childrenChanged;
    }

    return task;
}

GlobalConfig::Finding GlobalConfig::visit (const Task& task, Writes& writesOfConfig)
{
    Finding finding;

    if (!task.isSave)
    {
        finding.stamp = stampOf (task.file);

        if (finding.stamp.exists && finding.stamp != task.knownStamp)
        {
            const auto read = readSettingsTree (task.file, false);
            finding.tree = read.tree;
            finding.failedLine = read.failedLine;
        }

        return finding;
    }

    // One write of this object at a time, and never an older one after a newer: a save that
    // waited behind a later one has its keys written already.
    const std::lock_guard<std::mutex> locked (writesOfConfig.lock);

    if (writesOfConfig.hasWritten && task.changeCount < writesOfConfig.writtenCount)
    {
        finding.isSuperseded = true;
        return finding;
    }

    auto merged = task.local;

    // Changed since this object's last load or save: what other instances wrote is kept, but for
    // the keys changed here.
    if (stampOf (task.file) != task.knownStamp)
    {
        if (auto read = readSettingsTree (task.file, false).tree; read.isValid())
        {
            for (const auto& key : task.changedKeys)
            {
                if (task.local.hasProperty (key))
                    read.setProperty (key, task.local.getProperty (key), nullptr);
                else
                    read.removeProperty (key, nullptr);
            }

            const auto isChangedHere = [&task] (const juce::ValueTree& child)
            { return isObjectNodeFor (child, task.changedKeys) || (task.childrenChanged && !child.hasType (getSerializedObjectType())); };

            for (int i = read.getNumChildren(); --i >= 0;)
                if (isChangedHere (read.getChild (i)))
                    read.removeChild (i, nullptr);

            for (const auto& child : task.local)
                if (isChangedHere (child))
                    read.appendChild (child.createCopy(), nullptr);

            merged = read;
        }
    }

    const auto xml = merged.createXml();

    if (xml == nullptr)
    {
        finding.failedLine = "99";
        return finding;
    }

    if (!writeAtomically (task.file, xml->toString()))
    {
        finding.blocked = sonaplex::platform::describeWhatBlocksFolder (task.file.getParentDirectory());
        return finding;
    }

    writesOfConfig.hasWritten = true;
    writesOfConfig.writtenCount = task.changeCount;
    finding.isWritten = true;
    finding.stamp = stampOf (task.file);
    finding.othersChanged = !sameAsText (merged, task.local);

    if (finding.othersChanged)
        finding.tree = merged;

    return finding;
}

void GlobalConfig::applyFinding (const Task& task, Finding finding)
{
    if (!task.isSave)
    {
        // Changed here meanwhile: the next save merges what the file holds now.
        if (finding.stamp == task.knownStamp || changeCount != task.changeCount)
            return;

        lastStamp = finding.stamp;

        if (!finding.stamp.exists)
            return;

        if (finding.failedLine != nullptr)
        {
            reportUnreadable (finding.failedLine, finding.stamp);
            return;
        }

        auto tree = finding.tree;

        if (!deserializeValueTree (tree))
        {
            reportUnreadable ("86", finding.stamp);
            return;
        }

        adopt (tree);
        return;
    }

    if (finding.isSuperseded)
        return;

    if (!finding.isWritten)
    {
        if (finding.failedLine != nullptr)
        {
            report (4, finding.failedLine, "Serious Error");
            return;
        }

        // Still dirty: the next poll tries again; said once until a write succeeds. An entry that
        // keeps the folder from being made is named as what it is; shown once in the process,
        // whoever meets it first (the stand-alone program's session is below it too), else logged.
        if (!hasReportedWrite)
        {
            if (finding.blocked.isEmpty())
                report (2, "102", "Could not write to configuration file " + file.getFullPathName());
            else
                report (sonaplex::platform::isFirstMention (finding.blocked) ? 2 : 0, "102", "Could not write to configuration file " + file.getFullPathName() + ": " + finding.blocked + ".");
        }

        hasReportedWrite = true;
        return;
    }

    hasReportedWrite = false;

    // Changed here meanwhile: still dirty, and the stamp stays the last one this object has
    // taken in, so the next save merges what others wrote.
    if (changeCount != task.changeCount)
        return;

    dirty = false;
    changedKeys.clear();
    childrenChanged = false;
    lastStamp = finding.stamp;

    // Take in what other instances wrote meanwhile.
    if (finding.othersChanged)
    {
        auto decoded = finding.tree;

        if (deserializeValueTree (decoded))
            adopt (decoded);
    }
}

bool GlobalConfig::save()
{
    const auto task = makeTask (true);
    auto finding = visit (task, *writes);
    const auto isWritten = finding.isWritten;
    applyFinding (task, std::move (finding));
    return isWritten;
}

void GlobalConfig::poll()
{
    if (isLooking)
        return;

    isLooking = true;
    const auto task = std::make_shared<const Task> (makeTask (dirty));

    sonaplex::platform::DiskLook::post ([task, writesOfThis = writes, owner = std::weak_ptr<GlobalConfig*> (self)]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            auto finding = std::make_shared<Finding> (visit (*task, *writesOfThis));
                                            return [task, finding, owner]
                                            {
                                                const ProcessEnd::Entry entry;
                                                if (!entry)
                                                    return;
                                                if (const auto config = owner.lock())
                                                {
                                                    (*config)->isLooking = false;
                                                    (*config)->applyFinding (*task, std::move (*finding));
                                                }
                                            }; });
}

void GlobalConfig::timerCallback()
{
    poll();
}

juce::var getConfigValue (const juce::Identifier& name)
{
    auto& list = getSettingsList();
    const juce::SpinLock::ScopedLockType sl (list.lock);

    if (list.configs.isEmpty())
        return {};

    return list.configs.getFirst()->getSharedProperty (name);
}

juce::File getConfigFile()
{
    auto& list = getSettingsList();
    const juce::SpinLock::ScopedLockType sl (list.lock);
    return list.configs.isEmpty() ? juce::File() : list.configs.getFirst()->getFile();
}

GlobalConfigRegistration::GlobalConfigRegistration (GlobalConfig& c)
    : config (c)
{
    auto& list = getSettingsList();
    const juce::SpinLock::ScopedLockType sl (list.lock);
    list.configs.add (&config);
}

GlobalConfigRegistration::~GlobalConfigRegistration()
{
    auto& list = getSettingsList();
    const juce::SpinLock::ScopedLockType sl (list.lock);
    list.configs.removeFirstMatchingValue (&config);
}
} // namespace vesk
