#include "MissingAudioFilesRecord.h"

#include <CommonSource/Audio/Library/LibraryReader.h>
#include <CommonSource/Audio/Library/LoadTeller.h>

#include <juce_events/juce_events.h>

MissingAudioFilesRecord::MissingAudioFilesRecord (int numVoices, ChosenPath chosenPathOf, Show showPayload)
    : chosenPath (std::move (chosenPathOf))
    , show (std::move (showPayload))
    , voices ((size_t) juce::jmax (0, numVoices))
{
}

void MissingAudioFilesRecord::found (int voice, const juce::String& libraryName, const sonaplex::audio::LoadReport::MissingFiles& files, bool isNews)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (voice < 0 || voice >= (int) voices.size())
        return;

    // The teller's rule: a read of a library the voice was taken off meanwhile is no news for the
    // window; once answered, another read meeting them while they are no news (a voice's next
    // load, the audio thread's request after a choice; voices may name them apart) does not ask
    // the user again. News again, it does.
    const auto isStillChosen = chosenPath (voice) == files.libraryPath;
    if (!sonaplex::audio::LoadTeller::showsMissingFiles (isNews, isStillChosen, answeredLibraries.contains (files.libraryPath)))
        return;
    if (isNews)
        answeredLibraries.removeString (files.libraryPath);

    const auto filesText = sonaplex::audio::LibraryReader::nameMissingFiles (files);
    voices[(size_t) voice] = {files.libraryPath, libraryName, filesText, true};
    showRecord (voice);
}

void MissingAudioFilesRecord::outcome (int voice, const sonaplex::audio::LoadReport& report)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (sonaplex::audio::LoadTeller::showsFilesFound (report) && voice >= 0 && voice < (int) voices.size())
    {
        // Its files are there now (found in a new place, say): what any voice kept of them is
        // no longer true, and those voices read it again or already have.
        const auto path = chosenPath (voice);
        voices[(size_t) voice] = {};
        answeredLibraries.removeString (path);
        forgetLibrary (path);
        return;
    }

    forgetWhatIsNoLongerChosen();
}

void MissingAudioFilesRecord::soundsChanged (int voice, const juce::String& libraryPath)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (voice < 0 || voice >= (int) voices.size() || libraryPath.isEmpty())
        return;

    // Its sounds are there, changed: the window would offer Find for them, which cannot mend
    // that. The failure's own dialog names them and the rebuild that does.
    forgetLibrary (libraryPath);
}

void MissingAudioFilesRecord::forgetLibrary (const juce::String& path)
{
    for (auto& kept : voices)
        if (kept.isKept && kept.libraryPath == path)
            kept = {};

    forgetWhatIsNoLongerChosen();
    if (shown.voice >= 0 && shown.libraryPath == path)
    {
        const auto gone = shown;
        shown = {};
        showKept();
        if (shown.voice < 0)
            show (juce::Array<juce::var>{false, gone.libraryName, gone.voice});
    }
}

void MissingAudioFilesRecord::showRecord (int voice)
{
    const auto& kept = voices[(size_t) voice];
    shown = {voice, kept.libraryPath, kept.libraryName};
    show (juce::Array<juce::var>{true, kept.libraryName, voice, kept.filesText});
}

void MissingAudioFilesRecord::showKept()
{
    JUCE_ASSERT_MESSAGE_THREAD
    forgetWhatIsNoLongerChosen();

    for (size_t voice = 0; voice < voices.size(); ++voice)
    {
        const auto& kept = voices[voice];

        if (kept.isKept)
        {
            showRecord ((int) voice);
            return;
        }
    }
}

void MissingAudioFilesRecord::answered (int voice)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (voice < 0 || voice >= (int) voices.size() || !voices[(size_t) voice].isKept)
        return;

    // The user knows of the library now, whichever of its voices the window named.
    const auto path = voices[(size_t) voice].libraryPath;
    answeredLibraries.addIfNotAlreadyThere (path);

    for (auto& kept : voices)
        if (kept.isKept && kept.libraryPath == path)
            kept = {};

    // The window hid itself on the answer.
    shown = {};
    showKept();
}

juce::String MissingAudioFilesRecord::getFilesText (int voice) const
{
    return voice >= 0 && voice < (int) voices.size() && voices[(size_t) voice].isKept ? voices[(size_t) voice].filesText : juce::String();
}

void MissingAudioFilesRecord::forgetWhatIsNoLongerChosen()
{
    for (size_t voice = 0; voice < voices.size(); ++voice)
        if (voices[voice].isKept && !sonaplex::audio::LoadTeller::keepsMissingFiles (voices[voice].libraryPath, chosenPath ((int) voice)))
            voices[voice] = {};
}
