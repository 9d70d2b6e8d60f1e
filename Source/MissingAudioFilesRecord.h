#pragma once

#include <CommonSource/Audio/Library/LoadReport.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    The missing-files window (8013 [true, library name, voice, files]) of the failures the voices
    tell of their libraries' audio files: the voice's LoadTeller decides what is told and has the
    failure's one log line written; this keeps what the window shows of each voice and what the
    user answered, and shows and hides it as the teller's rules say: shown at once, and again for
    every editor that opens, while LoadTeller::showsMissingFiles holds; a voice's record kept while
    LoadTeller::keepsMissingFiles holds (the voice still names that library), every record of a
    library gone once an outcome shows its files are there (LoadTeller::showsFilesFound), and
    those of a library the user answered the window about. Message thread.
*/
class MissingAudioFilesRecord
{
public:
    /** The library path the store names for a voice now. */
    using ChosenPath = std::function<juce::String (int voice)>;
    /** Sends the missing-files window its payload. */
    using Show = std::function<void (const juce::var& payload)>;

    /** A record of numVoices voices, asking chosenPath what each has and showing through show. */
    MissingAudioFilesRecord (int numVoices, ChosenPath chosenPath, Show show);

    /** A voice's read of a library found its files (isNews: told now, its first meeting): shows
        and keeps them when LoadTeller::showsMissingFiles says so (the voice still has the library;
        unanswered, or news again). */
    void found (int voice, const juce::String& libraryName, const sonaplex::audio::LoadReport::MissingFiles& files, bool isNews);

    /** A voice's read was answered (an outcome report, as delivered). One that shows the
        library's files are there (LoadTeller::showsFilesFound) leaves no voice's record of it,
        and the window, when it speaks of that library, shows the next record kept or hides
        ([false, name, voice]); records no longer kept go in any case. */
    void outcome (int voice, const sonaplex::audio::LoadReport& outcome);

    /** A voice's read found the library's sounds there but changed since it was built: Find
        cannot mend that, so no voice's record of that library stays, and the window, when it
        speaks of that library, shows the next record kept or hides ([false, name, voice]). */
    void soundsChanged (int voice, const juce::String& libraryPath);

    /** Shows the first voice's record still true, for an editor that opens; nothing when none is. */
    void showKept();

    /** The user answered the window about a voice: every record of that library goes, and the
        next one kept is shown. Reads meeting the same files again do not show it again until
        they are news (the library chosen anew, or changed) or the library has loaded. */
    void answered (int voice);

    /** The text naming a voice's files while its record is kept; "" otherwise. */
    juce::String getFilesText (int voice) const;

private:
    struct Kept
    {
        juce::String libraryPath, libraryName, filesText;
        bool isKept = false;
    };

    void forgetWhatIsNoLongerChosen();
    /** No voice keeps a record of the library at path; the window speaking of it moves on. */
    void forgetLibrary (const juce::String& path);
    void showRecord (int voice);

    // What the window was last shown: the voice's record of a library (none: voice -1).
    struct Shown
    {
        int voice = -1;
        juce::String libraryPath, libraryName;
    };

    const ChosenPath chosenPath;
    const Show show;
    std::vector<Kept> voices;
    Shown shown;
    juce::StringArray answeredLibraries; // whose missing files the user answered: not asked again while no news

    JUCE_DECLARE_NON_COPYABLE (MissingAudioFilesRecord)
};
