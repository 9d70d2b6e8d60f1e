#pragma once

#include <CommonSource/Audio/Library/LoadReport.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/**
    What the voices found of their libraries' audio files missing or damaged, told like every
    other failure: one line in the error log per failure (as the voices' failure record decides:
    the voices and instances meeting the same files make one), and the missing-files window (8013 [true, library name, voice, files])
    as its one dialog: at once, and again for every editor that opens while it is still true and
    the user has not answered it. A voice's record goes when its library loads, when the voice
    has another library, or when the user answers the window about that library.

    The log line has severity 0: the missing-files window, which offers to find the files, is the
    dialog; an error dialog would be a second one for the same failure. Message thread.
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

    /** A voice's read of a library found its files: logs it when it is news (files.isTold) and
        shows it, unless the voice has another library by now. */
    void found (int voice, const juce::String& libraryName, const sonaplex::audio::LoadReport::MissingFiles& files);

    /** A voice's read answered what the store names now: a library loaded, or one failed. */
    void outcome (int voice, bool loaded);

    /** Shows the first voice's record still true, for an editor that opens; nothing when none is. */
    void showKept();

    /** The user answered the window about a voice: every record of that library goes, and the
        next one kept is shown. Reads meeting the same files again do not show it again until
        they are news (the library chosen anew, or changed) or the library has loaded. */
    void answered (int voice);

    /** The text naming a voice's files while its record is kept; "" otherwise. */
    juce::String getFilesText (int voice) const;

    /** The files as the log line and the window name them: "kick.wav, snare.wav, hat.wav and 12
        more (15 of 40 sounds)"; "" when none is counted. */
    static juce::String nameFiles (const sonaplex::audio::LoadReport::MissingFiles& files);

    /** The log line of a library whose files (as nameFiles names them) are missing or damaged. */
    static juce::String logText (const juce::String& libraryName, const juce::String& filesText);

private:
    struct Kept
    {
        juce::String libraryPath, libraryName, filesText;
        bool isKept = false;
    };

    void forgetWhatIsNoLongerChosen();

    const ChosenPath chosenPath;
    const Show show;
    std::vector<Kept> voices;
    juce::StringArray answeredLibraries; // whose missing files the user answered: not asked again while no news

    JUCE_DECLARE_NON_COPYABLE (MissingAudioFilesRecord)
};
