#pragma once

#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_plugin/store/SettingsFile.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vesk
{
/** Binds the store's "config" node to "settings.dat" in the user data folder (SettingsFile): looks
    at the file every 500 ms, takes in what another instance or program changed, and saves what
    changed here, merged into what the file holds (keys changed here win, others are kept). An
    unreadable file is reported once per change of the file. The thread that owns the store (the
    message thread, or the thread that builds the instance before it opens), but for
    getSharedProperty.

    The disk is met only on the module's settings thread, never where the object is built or used:
    a host's thread or the message thread must not wait for a disk that stalls. The object starts
    from what the module last learned of the file (nothing for the module's first), asks the disk
    at once, and takes in its answer on the message thread once the instance is open: until then
    it is not known (isKnown), and what must know the user's settings before it acts waits for it
    (whenKnown). A default set meanwhile never overwrites a value the file holds. One task of an
    object is out at a time; a tick while one is out asks nothing more. A change still unsaved
    when the object goes is handed to the settings thread, and the object goes at once: the
    module's end waits for it a bounded time (SettingsFile::finishWrites). */
class GlobalConfig : private vesk::MessageTimer
{
public:
    /** Poll period. */
    static constexpr int pollIntervalMs = 500;

    /** The first tick, which takes in an answer that came while the instance was being built. */
    static constexpr int firstTickMs = 20;

    /** Binds the node at the path (created when missing) to the file (empty: the user data
        folder's "settings.dat"), starts from what the module knows of it, asks the disk and
        starts polling. */
    explicit GlobalConfig (const ValueTreePath& configPath, const juce::File& settingsFile = {});

    /** Stops; a change not yet saved is handed to the settings thread (see the class). */
    ~GlobalConfig() override;

    /** The named setting; void when absent. */
    const juce::var& getProperty (const juce::Identifier& name) const;

    /** Any thread: the named setting as "config" last held it on the thread that owns it; void
        when absent. */
    juce::var getSharedProperty (const juce::Identifier& name) const;

    /** Writes the default when the setting is missing or void. Saved only where the file has no
        value for it. */
    void setDefault (const juce::Identifier& name, const juce::var& value);

    /** Sets the setting; set before the disk has answered, it is saved even when it equals what
        stood. */
    void setValue (const juce::Identifier& name, const juce::var& value);

    /** Reads the file into "config" on the calling thread (tests and tools): what changed here
        stays; false (reported once per change of the file) when it exists but can't be read: not
        a regular file, too large, not UTF-8, or not the plain XML the writer produces with a
        "config" root. Nothing is taken from a missing file. */
    bool load();

    /** Writes "config" merged with the file, atomically, on the calling thread (tests and tools;
        the timer's saves go to the settings thread); false (still dirty) on failure. */
    bool save();

    /** Whether "config" changed since the last load or save. */
    bool isDirty() const noexcept { return dirty; }

    /** Whether "config" holds what the disk answered to this object (a look or a save); false
        from construction until the first answer. */
    bool isKnown() const noexcept { return known; }

    /** Runs the callback on the owning thread once the object is known: at once when it is. A
        callback whose target may go before holds a safe pointer. */
    void whenKnown (std::function<void()> callback);

    /** The settings file. */
    const juce::File& getFile() const noexcept;

    /** The "config" node. */
    juce::ValueTree getNode() const { return watcher.getNode(); }

    /** Runs one poll now (what the timer does): unless a task is out, asks the settings thread to
        save (when dirty) or to look for a change; the answer is taken in on the message thread. */
    void poll();

    /** Whether a task asked by poll() or at construction has not been answered yet. */
    bool isLookPending() const noexcept { return isLooking; }

private:
    struct Inbox;

    void timerCallback() override;
    void markChanged (const juce::ValueTree& tree, const juce::Identifier& property);
    void markStructureChanged (const juce::ValueTree& parent, const juce::ValueTree& child);
    SettingsFile::Change makeChange() const;
    std::function<void (SettingsFile::Answer)> makeReply (bool isSave);
    void applyAnswer (bool isSave, juce::uint64 askedAtChange, SettingsFile::Answer answer);
    bool takeIn (const juce::ValueTree& fileTree, const SettingsFile::Stamp& stamp);
    void becomeKnown();
    void reportUnreadable (const char* line, const SettingsFile::Stamp& stamp);
    void reportUnwritten (const SettingsFile::Answer& answer);
    void adopt (juce::ValueTree tree);
    void shareProperties();

    bool dirty = false;
    bool known = false;
    ValueTreeFixation watcher;
    std::shared_ptr<SettingsFile> settingsFile;
    SettingsFile::Stamp lastStamp;
    SettingsFile::Stamp lastReportedStamp;
    bool hasReportedRead = false;
    bool hasReportedWrite = false;
    std::set<juce::Identifier> changedKeys;
    std::set<juce::Identifier> defaultKeys;
    // Types of the plain children changed here since the last save.
    std::set<juce::Identifier> changedChildTypes;
    bool isSettingDefault = false;
    // Counts the changes made here: a save answered for an earlier count leaves the later ones dirty.
    juce::uint64 changeCount = 0;
    bool isLooking = false;
    std::vector<std::function<void()>> whenKnownCallbacks;
    // Where answers land; shared with the replies on their way.
    std::shared_ptr<Inbox> inbox;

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
