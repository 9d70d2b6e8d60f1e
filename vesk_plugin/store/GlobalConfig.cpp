#include "GlobalConfig.h"

#include <platform/PlatformFolders.h>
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
} // namespace

GlobalConfig::GlobalConfig (const ValueTreePath& configPath, const juce::File& settingsFile)
    : watcher (configPath)
    , file (settingsFile != juce::File() ? settingsFile : getUserDataFolder().getChildFile ("settings.dat"))
{
    watcher.refresh();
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

    if (dirty)
        save();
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
    childrenChanged = true;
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
        // Once per version of the file: polling the same broken file says nothing new.
        if (!hasReportedRead || lastReportedStamp != stamp)
            report (2, result.failedLine, "Error reading file " + file.getFullPathName() + ". Invalid format.");

        hasReportedRead = true;
        lastReportedStamp = stamp;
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

juce::ValueTree GlobalConfig::merge (const juce::ValueTree& local) const
{
    // Unchanged since our last load or save: our node already holds everything.
    if (stampOf (file) == lastStamp)
        return local;

    auto merged = readSettingsTree (file, false).tree;

    if (!merged.isValid())
        return local;

    for (const auto& key : changedKeys)
    {
        if (local.hasProperty (key))
            merged.setProperty (key, local.getProperty (key), nullptr);
        else
            merged.removeProperty (key, nullptr);
    }

    for (int i = merged.getNumChildren(); --i >= 0;)
    {
        const auto child = merged.getChild (i);

        if (isObjectNodeFor (child, changedKeys) || (childrenChanged && !child.hasType (getSerializedObjectType())))
            merged.removeChild (i, nullptr);
    }

    for (const auto& child : local)
        if (isObjectNodeFor (child, changedKeys) || (childrenChanged && !child.hasType (getSerializedObjectType())))
            merged.appendChild (child.createCopy(), nullptr);

    return merged;
}

bool GlobalConfig::writeAtomically (const juce::String& text)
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

bool GlobalConfig::save()
{
    const auto local = serializeValueTree (watcher.getNode());
    const auto merged = merge (local);
    const auto xml = merged.createXml();

    if (xml == nullptr)
    {
        report (4, "99", "Serious Error");
        return false;
    }

    if (!writeAtomically (xml->toString()))
    {
        // Still dirty: the next poll tries again; said once until a write succeeds. An entry that
        // keeps the folder from being made is named as what it is; shown once in the process,
        // whoever meets it first (the stand-alone program's session is below it too), else logged.
        if (!hasReportedWrite)
        {
            const auto blocked = sonaplex::platform::describeWhatBlocksFolder (file.getParentDirectory());
            if (blocked.isEmpty())
                report (2, "102", "Could not write to configuration file " + file.getFullPathName());
            else
                report (sonaplex::platform::isFirstMention (blocked) ? 2 : 0, "102", "Could not write to configuration file " + file.getFullPathName() + ": " + blocked + ".");
        }

        hasReportedWrite = true;
        return false;
    }

    hasReportedWrite = false;
    dirty = false;
    changedKeys.clear();
    childrenChanged = false;
    lastStamp = stampOf (file);

    // Take in what other instances wrote meanwhile.
    if (!sameAsText (merged, local))
    {
        auto decoded = merged.createCopy();

        if (deserializeValueTree (decoded))
            adopt (decoded);
    }

    return true;
}

void GlobalConfig::poll()
{
    if (!dirty && stampOf (file) != lastStamp)
        load();

    if (dirty)
        save();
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
