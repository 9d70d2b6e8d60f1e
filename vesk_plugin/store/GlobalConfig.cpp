#include "GlobalConfig.h"

#include <platform/PlatformFolders.h>
#include <vesk_core/messaging/InstanceGate.h>
#include <vesk_core/serialisation/StrictXmlReader.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/ErrorReporter.h>

namespace vesk
{
namespace
{
    const char* const sourceFile = "vesk_plugin/store/configuration";
    const juce::Identifier configType ("config");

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

    void report (int severity, const char* line, const juce::String& message)
    {
        reportError (severity, line, sourceFile, message);
    }

    bool sameAsText (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const auto xa = a.createXml();
        const auto xb = b.createXml();

        if (xa == nullptr || xb == nullptr)
            return xa == xb;

        return juce::ValueTree::fromXml (*xa).isEquivalentTo (juce::ValueTree::fromXml (*xb));
    }

    // The module's last version of the file, decoded; invalid when there is none to take.
    juce::ValueTree decodeKnownText (const juce::String& text)
    {
        if (text.isEmpty())
            return {};

        const auto parsed = StrictXmlReader::parseText (text, {SettingsFile::maximumFileBytes, SettingsFile::maximumDepth});

        if (!parsed.wasOk() || !parsed.element->hasTagName (configType.toString()))
            return {};

        auto tree = juce::ValueTree::fromXml (*parsed.element);
        return tree.isValid() && deserializeValueTree (tree) ? tree : juce::ValueTree();
    }
} // namespace

// Where the disk's answers land, on the message thread. Taken in at once while the instance is
// open (or when the object belongs to no instance); one that came while the instance was being
// built on another thread waits for the first tick, which comes only once it is open.
struct GlobalConfig::Inbox
{
    const std::shared_ptr<InstanceGate> gate = InstanceGate::ofInstanceBeingBuilt();
    // The owning thread's: null once the object has gone.
    GlobalConfig* owner = nullptr;
    std::mutex lock;
    std::vector<std::function<void (GlobalConfig&)>> held;

    void deliver (std::function<void (GlobalConfig&)> apply)
    {
        if (gate != nullptr && gate->isClosed())
            return;

        if (gate != nullptr && !gate->isOpen())
        {
            const std::lock_guard<std::mutex> guard (lock);
            held.push_back (std::move (apply));
            return;
        }

        takeHeld();

        if (owner != nullptr)
            apply (*owner);
    }

    void takeHeld()
    {
        std::vector<std::function<void (GlobalConfig&)>> taken;
        {
            const std::lock_guard<std::mutex> guard (lock);
            taken.swap (held);
        }

        for (auto& apply : taken)
            if (owner != nullptr)
                apply (*owner);
    }
};

GlobalConfig::GlobalConfig (const ValueTreePath& configPath, const juce::File& file)
    : watcher (configPath)
    , settingsFile (SettingsFile::forFile (file != juce::File() ? file : SettingsFile::getDefaultFile()))
    , inbox (std::make_shared<Inbox>())
{
    inbox->owner = this;
    watcher.refresh();

    // What the module last learned of the file stands until the disk answers this object.
    if (const auto lastKnown = settingsFile->getLastKnown(); lastKnown.isKnown)
    {
        lastStamp = lastKnown.stamp;

        if (const auto tree = decodeKnownText (lastKnown.text); tree.isValid())
            adopt (tree);
    }

    shareProperties();

    auto& lists = watcher.getCallbacks();
    lists.onChildAdded.add ([this] (juce::ValueTree parent, juce::ValueTree child)
                            { markStructureChanged (parent, child); });
    lists.onChildRemoved.add ([this] (juce::ValueTree parent, juce::ValueTree child)
                              { markStructureChanged (parent, child); });
    lists.onChildOrderChanged.add ([this] (juce::ValueTree parent)
                                   { markStructureChanged (parent, {}); });
    lists.onPropertyChanged.add ([this] (juce::ValueTree tree, juce::Identifier property)
                                 { markChanged (tree, property); });

    isLooking = true;
    settingsFile->look (lastStamp, makeReply (false));
    startTimer (firstTickMs);
}

GlobalConfig::~GlobalConfig()
{
    stopTimer();

    {
        const std::lock_guard<std::mutex> guard (inbox->lock);
        inbox->owner = nullptr;
        inbox->held.clear();
    }

    // Handed over, not waited for: the module's end waits for all the last saves at once.
    if (dirty)
        settingsFile->save (makeChange(), {});
}

const juce::File& GlobalConfig::getFile() const noexcept
{
    return settingsFile->getFile();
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
    {
        const juce::ScopedValueSetter<bool> asDefault (isSettingDefault, true);
        node.setProperty (name, value, nullptr);
    }
}

void GlobalConfig::setValue (const juce::Identifier& name, const juce::var& value)
{
    auto node = watcher.getNode();

    if (!node.isValid())
        return;

    // Before the disk has answered, what stands may be only what the module remembered of the
    // file: a value set equal to it is the user's all the same, and is saved.
    if (!known && node.hasProperty (name) && node.getProperty (name) == value)
    {
        markChanged (node, name);
        return;
    }

    node.setProperty (name, value, nullptr);
}

void GlobalConfig::whenKnown (std::function<void()> callback)
{
    if (callback == nullptr)
        return;

    if (known)
        callback();
    else
        whenKnownCallbacks.push_back (std::move (callback));
}

void GlobalConfig::markChanged (const juce::ValueTree& tree, const juce::Identifier& property)
{
    dirty = true;
    ++changeCount;

    if (tree == watcher.getNode())
    {
        // A default is the user's only once the user sets the key.
        if (isSettingDefault && changedKeys.count (property) == 0)
        {
            defaultKeys.insert (property);
        }
        else
        {
            changedKeys.insert (property);
            defaultKeys.erase (property);
        }

        shareProperties();
    }
    else
    {
        markStructureChanged (tree, {});
    }
}

void GlobalConfig::markStructureChanged (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    dirty = true;
    ++changeCount;
    const auto node = watcher.getNode();

    // The child of "config" the change is under names what this object changed; children of
    // "config" moved among themselves are all changed.
    if (parent == node && !child.isValid())
    {
        for (const auto& each : node)
            changedChildTypes.insert (each.getType());
        return;
    }

    auto top = parent == node ? child : parent;
    while (top.isValid() && top.getParent().isValid() && top.getParent() != node)
        top = top.getParent();

    if (top.isValid())
        changedChildTypes.insert (top.getType());
}

void GlobalConfig::reportUnreadable (const char* line, const SettingsFile::Stamp& stamp)
{
    // Once per version of the file: polling the same broken file says nothing new.
    if (!hasReportedRead || lastReportedStamp != stamp)
        report (2, line, "Error reading file " + getFile().getFullPathName() + ". Invalid format.");

    hasReportedRead = true;
    lastReportedStamp = stamp;
}

void GlobalConfig::reportUnwritten (const SettingsFile::Answer& answer)
{
    if (answer.failedLine != nullptr)
    {
        report (4, answer.failedLine, "Serious Error");
        return;
    }

    // Still dirty: the next poll tries again; said once until a write succeeds. An entry that
    // keeps the folder from being made is named as what it is; shown once in the process,
    // whoever meets it first (the stand-alone program's session is below it too), else logged.
    if (!hasReportedWrite)
    {
        const auto message = "Could not write to configuration file " + getFile().getFullPathName();

        if (answer.blocked.isEmpty() && answer.why.isNotEmpty())
            report (2, "102", message + ". " + answer.why + " The settings saved before are kept; these are saved once the disk takes them.");
        else if (answer.blocked.isEmpty())
            report (2, "102", message);
        else
            report (sonaplex::platform::isFirstMention (answer.blocked) ? 2 : 0, "102", message + ": " + answer.blocked + ".");
    }

    hasReportedWrite = true;
}

void GlobalConfig::adopt (juce::ValueTree tree)
{
    // The swap holds back every watcher call under /config and replays it when complete; it
    // changes nothing inside the node this object listens to, so it does not mark it dirty.
    if (watcher.getNode().isValid())
        watcher.replaceNode (tree);

    shareProperties();
}

bool GlobalConfig::takeIn (const juce::ValueTree& fileTree, const SettingsFile::Stamp& stamp)
{
    lastStamp = stamp;

    // What the file holds, with what changed here and is not saved yet on top.
    const auto change = makeChange();
    auto merged = SettingsFile::merge (fileTree.isValid() ? fileTree.createCopy() : juce::ValueTree (configType), change);

    if (sameAsText (merged, change.local))
        return true;

    if (!deserializeValueTree (merged))
    {
        reportUnreadable ("86", stamp);
        return false;
    }

    adopt (merged);
    return true;
}

void GlobalConfig::becomeKnown()
{
    if (known)
        return;

    known = true;
    auto callbacks = std::move (whenKnownCallbacks);
    whenKnownCallbacks.clear();

    for (auto& callback : callbacks)
        callback();
}

SettingsFile::Change GlobalConfig::makeChange() const
{
    SettingsFile::Change change;
    change.local = serializeValueTree (watcher.getNode());
    change.changedKeys = changedKeys;
    change.defaultKeys = defaultKeys;
    change.changedChildTypes = changedChildTypes;
    return change;
}

std::function<void (SettingsFile::Answer)> GlobalConfig::makeReply (bool isSave)
{
    return [weakInbox = std::weak_ptr<Inbox> (inbox), isSave, askedAt = changeCount] (SettingsFile::Answer answer)
    {
        if (const auto box = weakInbox.lock())
            box->deliver ([isSave, askedAt, answer = std::move (answer)] (GlobalConfig& config)
                          {
                              config.isLooking = false;
                              config.applyAnswer (isSave, askedAt, answer); });
    };
}

void GlobalConfig::applyAnswer (bool isSave, juce::uint64 askedAt, SettingsFile::Answer answer)
{
    using Outcome = SettingsFile::Answer::Outcome;

    switch (answer.outcome)
    {
        case Outcome::unchanged:
            break;

        case Outcome::missing:
            // Gone since it was last seen: what changed here stays, the rest goes with it.
            takeIn ({}, answer.stamp);
            break;

        case Outcome::read:
            takeIn (answer.tree, answer.stamp);
            break;

        case Outcome::broken:
            lastStamp = answer.stamp;
            reportUnreadable (answer.failedLine, answer.stamp);
            break;

        case Outcome::written:
            hasReportedWrite = false;

            // Changed here meanwhile: still dirty, and the later changes go with the next save.
            if (changeCount == askedAt)
            {
                dirty = false;
                changedKeys.clear();
                defaultKeys.clear();
                changedChildTypes.clear();
            }

            // Take in what others wrote meanwhile.
            takeIn (answer.tree, answer.stamp);
            break;

        case Outcome::failed:
        default:
            // A look the disk did not answer is asked again at the next tick.
            if (isSave)
                reportUnwritten (answer);
            return;
    }

    becomeKnown();
}

bool GlobalConfig::load()
{
    auto answer = settingsFile->readNow();
    using Outcome = SettingsFile::Answer::Outcome;

    if (answer.outcome == Outcome::failed)
        return false;

    if (answer.outcome == Outcome::broken)
    {
        lastStamp = answer.stamp;
        reportUnreadable (answer.failedLine, answer.stamp);
        becomeKnown();
        return false;
    }

    const auto isTaken = answer.outcome != Outcome::read || takeIn (answer.tree, answer.stamp);
    lastStamp = answer.stamp;
    becomeKnown();
    return isTaken;
}

bool GlobalConfig::save()
{
    const auto askedAt = changeCount;
    auto answer = settingsFile->writeNow (makeChange());
    const auto isWritten = answer.outcome == SettingsFile::Answer::Outcome::written;
    applyAnswer (true, askedAt, std::move (answer));
    return isWritten;
}

void GlobalConfig::poll()
{
    if (isLooking)
        return;

    isLooking = true;

    if (dirty)
        settingsFile->save (makeChange(), makeReply (true));
    else
        settingsFile->look (lastStamp, makeReply (false));
}

void GlobalConfig::timerCallback()
{
    if (getTimerInterval() != pollIntervalMs)
        startTimer (pollIntervalMs);

    inbox->takeHeld();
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
