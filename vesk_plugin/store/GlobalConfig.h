#pragma once

#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <juce_events/juce_events.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <set>

namespace vesk
{
/** Binds the store's "config" node to "settings.dat" in the user data folder: loads it at
    construction, looks at it every 500 ms, reloads it when another instance changed it, and saves
    when "config" changed here. A save merges with what another instance wrote meanwhile (keys
    changed here win, others are kept), replaces the file atomically, and is retried while it
    fails. An unreadable file is reported once per change of the file. The thread that owns the
    store (the message thread, or the thread that builds the instance before it opens), but for
    getSharedProperty.

    After construction the file is looked at and written on the disk looks' thread
    (platform::DiskLook), never on the message thread, which may be a host's and must not wait for
    a disk that stalls: the message thread only hands over a copy of "config" and applies what the
    disk answered. One look at a time per object; a tick while one is out asks nothing more. A
    change still unsaved when the object goes is written then: through the disk looks, waited for
    up to finalSaveWaitMs (left to them beyond, as a stalled disk keeps it), or on the destroying
    thread itself when that is not the message thread or the disk looks have gone with JUCE. */
class GlobalConfig : private vesk::MessageTimer
{
public:
    /** Poll period. */
    static constexpr int pollIntervalMs = 500;

    /** How long the end of the object waits for its last save on the disk looks' thread. */
    static constexpr int finalSaveWaitMs = 5000;

    /** The largest settings file read; a longer one is refused unread, as unreadable. */
    static constexpr std::size_t maximumFileBytes = 16u * 1024u * 1024u;

    /** The deepest element nesting read from the settings file. */
    static constexpr int maximumDepth = 200;

    /** Binds the node at the path (created when missing) to the file (empty: the user data
        folder's "settings.dat"), loads it on the calling thread and starts polling. */
    explicit GlobalConfig (const ValueTreePath& configPath, const juce::File& settingsFile = {});

    /** Stops; a change not yet saved is written (see the class). */
    ~GlobalConfig() override;

    /** The named setting; void when absent. */
    const juce::var& getProperty (const juce::Identifier& name) const;

    /** Any thread: the named setting as "config" last held it on the thread that owns it; void
        when absent. */
    juce::var getSharedProperty (const juce::Identifier& name) const;

    /** Writes the default when the setting is missing or void. */
    void setDefault (const juce::Identifier& name, const juce::var& value);

    /** Sets the setting. */
    void setValue (const juce::Identifier& name, const juce::var& value);

    /** Reads the file into "config" on the calling thread; false (reported once per change of
        the file) when it exists but can't be read: not a regular file, too large, not UTF-8, or
        not the plain XML the writer produces with a "config" root. Nothing happens for a missing
        file. */
    bool load();

    /** Writes "config", merged with the file, atomically, on the calling thread (the timer's saves
        go to the disk looks); false (still dirty) on failure. */
    bool save();

    /** Whether "config" changed since the last load or save. */
    bool isDirty() const noexcept { return dirty; }

    /** The settings file. */
    const juce::File& getFile() const noexcept { return file; }

    /** The "config" node. */
    juce::ValueTree getNode() const { return watcher.getNode(); }

    /** Runs one poll now (what the timer does): unless a look is out, asks the disk looks' thread
        to save (when dirty) or to look for a change; the answer is applied on the message thread. */
    void poll();

    /** Whether a look asked by poll() has not been answered yet. */
    bool isLookPending() const noexcept { return isLooking; }

    /** What identifies one version of the file: existence, modification time in ns and size. */
    struct FileStamp
    {
        bool exists = false;
        juce::int64 modifiedNs = 0;
        juce::int64 size = 0;

        bool operator== (const FileStamp& o) const noexcept { return exists == o.exists && modifiedNs == o.modifiedNs && size == o.size; }
        bool operator!= (const FileStamp& o) const noexcept { return !operator== (o); }
    };

private:
    struct Task;
    struct Finding;
    struct Writes;

    void timerCallback() override;
    void markChanged (const juce::ValueTree& tree, const juce::Identifier& property);
    void markStructureChanged();
    Task makeTask (bool isSave) const;
    void applyFinding (const Task& task, Finding finding);
    void reportUnreadable (const char* line, const FileStamp& stamp);
    void finishSaving();
    /** The disk's part of a task, on whatever thread runs it: touches nothing of the object's. */
    static Finding visit (const Task& task, Writes& writes);
    void adopt (juce::ValueTree tree);
    void shareProperties();

    bool dirty = false;
    ValueTreeFixation watcher;
    juce::File file;
    FileStamp lastStamp;
    FileStamp lastReportedStamp;
    bool hasReportedRead = false;
    bool hasReportedWrite = false;
    std::set<juce::Identifier> changedKeys;
    bool childrenChanged = false;
    // Counts the changes made here: a save answered for an earlier count leaves the later ones dirty.
    juce::uint64 changeCount = 0;
    bool isLooking = false;
    // Orders the writes of this object, wherever they run; shared with the looks.
    std::shared_ptr<Writes> writes;
    // Answers of looks check it: gone with the object.
    std::shared_ptr<GlobalConfig*> self;

    // A copy of the node's settings for other threads (another instance's thread that builds,
    // or reads a setting without a store).
    mutable std::mutex sharedLock;
    juce::NamedValueSet sharedProperties;

    JUCE_DECLARE_NON_COPYABLE (GlobalConfig)
};

/** Any thread: the named setting of the oldest live settings object; void when none lives or it
    lacks it. */
juce::var getConfigValue (const juce::Identifier& name);

/** Any thread: the file of the oldest live settings object; none when none lives. */
juce::File getConfigFile();

/** Adds a settings object to the process-wide list for its lifetime; the list is read from any
    thread. */
class GlobalConfigRegistration
{
public:
    /** Appends the object to the list. */
    explicit GlobalConfigRegistration (GlobalConfig& config);

    /** Removes it. */
    ~GlobalConfigRegistration();

private:
    GlobalConfig& config;

    JUCE_DECLARE_NON_COPYABLE (GlobalConfigRegistration)
};
} // namespace vesk
