#pragma once

#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <juce_events/juce_events.h>

#include <cstddef>
#include <mutex>
#include <set>

namespace vesk
{
/** Binds the store's "config" node to "settings.dat" in the user data folder: loads it at
    construction, polls it every 500 ms, reloads it when another instance changed it, and saves
    when "config" changed here. A save merges with what another instance wrote meanwhile (keys
    changed here win, others are kept), replaces the file atomically, and is retried while it
    fails. An unreadable file is reported once per change of the file. The thread that owns the
    store (the message thread, or the thread that builds the instance before it opens), but for
    getSharedProperty. */
class GlobalConfig : private vesk::MessageTimer
{
public:
    /** Poll period. */
    static constexpr int pollIntervalMs = 500;

    /** The largest settings file read; a longer one is refused unread, as unreadable. */
    static constexpr std::size_t maximumFileBytes = 16u * 1024u * 1024u;

    /** The deepest element nesting read from the settings file. */
    static constexpr int maximumDepth = 200;

    /** Binds the node at the path (created when missing) to the file (empty: the user data
        folder's "settings.dat"), loads it and starts polling. */
    explicit GlobalConfig (const ValueTreePath& configPath, const juce::File& settingsFile = {});

    /** Saves pending changes, stops. */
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

    /** Reads the file into "config"; false (reported once per change of the file) when it exists
        but can't be read: not a regular file, too large, not UTF-8, or not the plain XML the
        writer produces with a "config" root. Nothing happens for a missing file. */
    bool load();

    /** Writes "config", merged with the file, atomically; false (still dirty) on failure. */
    bool save();

    /** Whether "config" changed since the last load or save. */
    bool isDirty() const noexcept { return dirty; }

    /** The settings file. */
    const juce::File& getFile() const noexcept { return file; }

    /** The "config" node. */
    juce::ValueTree getNode() const { return watcher.getNode(); }

    /** Runs one poll now (what the timer does). */
    void poll();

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
    void timerCallback() override;
    void markChanged (const juce::ValueTree& tree, const juce::Identifier& property);
    void markStructureChanged();
    bool writeAtomically (const juce::String& text);
    juce::ValueTree merge (const juce::ValueTree& localEncoded) const;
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
