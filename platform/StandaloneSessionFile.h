#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace sonaplex::platform
{
/** The file the stand-alone program keeps its session in: "Sonaplex Pro.settings" in the user
    data folder ($XDG_CONFIG_HOME/Vantric/Sonaplex Pro). A session that earlier builds left at
    ~/.config/Sonaplex Pro.settings, while nothing is at the new place, is moved there first when
    it is a regular file; a symbolic link there that leads to a file is read into a copy at the new
    place, the link and its file left as they are, and a pipe, socket, device or broken link is
    left alone. When the earlier regular file cannot be moved or copied, it is returned, so the
    session is never lost. Never opens anything but a regular file. */
juce::File takeStandaloneSessionFile();

/** Where earlier builds kept the stand-alone program's session, whatever XDG_CONFIG_HOME said. */
juce::File getEarlierStandaloneSessionFile();

/** The stand-alone program's session, read from its file and written back at each change. What
    the user had is never lost without a word: a file that cannot be read as a session is renamed
    aside ("<name>.unreadable", numbered before ".unreadable" when that name is taken) and a fresh
    session begins; one that cannot be renamed is left untouched and never written over. Only a
    regular file is read or written: a pipe, socket or device at the file's place, or a symbolic
    link leading nowhere or to one of those, is reported and left as it is, never opened or
    replaced, and a new session begins that is not saved. A link to a regular file is read. One
    leading to a file in the session's own folder (or below it) is written through, so it stays a
    link: its target is written in place. One leading out of that folder is replaced at the first
    write by a regular file of the program's own, renamed over the link at once, and that is said
    once: what it led to is never written, renamed or replaced, nor anything made beside it. When
    the target cannot be read as a session, the link itself is kept aside in its own folder and the
    target is left as it is. The session is written once on opening, so that a file that cannot be
    written is found while the program runs; the first failed write is reported, later writes are
    tried again silently. An entry on the folder's way that is no folder (a configuration home set
    to a named pipe) is named as what it is, once in the process, whoever meets it first. Used by
    one thread at a time, any thread: the stand-alone program's StandaloneSession keeps it off the
    message thread, which a stalled disk must never hold. */
class StandaloneSessionFile final : public juce::PropertiesFile
{
public:
    /** Receives each problem as one or more sentences naming the file. */
    using Reporter = std::function<void (const juce::String& message)>;

    /** Reads the session at file, keeping an unreadable one aside, and writes it once; problems
        go to report, which is called before the constructor returns for those found there. */
    StandaloneSessionFile (const juce::File& file, Reporter report);

    /** Writes what changed since the last write, as PropertiesFile's does, but through this
        class's rules; the program calls it at its close. False when nothing could be written. */
    bool saveIfNeeded();

    /** Takes the values of changed and removes the keys of removed as one change, written as
        each change is; true when the file holds them. */
    bool apply (const juce::StringPairArray& changed, const juce::StringArray& removed);

    ~StandaloneSessionFile() override;

protected:
    void propertyChanged() override;

private:
    /** Where a session is read and written, found before anything is opened. */
    struct Place
    {
        juce::File given;
        // What stands at given when no session can be kept there; empty when one can.
        juce::String unusable;
    };

    static Place findPlace (const juce::File& file);
    StandaloneSessionFile (const Place& place, Reporter report);

    void keepUnreadableFileAside();
    bool writeNow();
    bool write();
    bool writeOwnFile();
    bool writeThroughLink();
    bool replaceLinkLeadingOut();
    void say (const juce::String& message) const;

    Reporter report;
    // False while the session's place holds what must not be written over: an unreadable file
    // that could not be kept aside, or something that is no regular file.
    bool mayWrite = true;
    bool saveFailureReported = false;
    // Why the last write through a link failed, for the report; empty after other writes.
    juce::String linkWriteProblem;
    // What the disk answered the last write of the file itself (an errno value), 0 when it landed.
    int lastWriteError = 0;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSessionFile)
};
} // namespace sonaplex::platform
