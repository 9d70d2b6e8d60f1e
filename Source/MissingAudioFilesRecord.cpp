#include "MissingAudioFilesRecord.h"

#include <CommonSource/Audio/Library/LibraryReader.h>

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

    // A read of a library the voice was taken off meanwhile is no news for the window.
    if (chosenPath (voice) != files.libraryPath)
        return;

    // Answered already: another read meeting them while they are no news (a voice's next load,
    // the audio thread's request after a choice; voices may name them apart) does not ask the
    // user again. News again, it does.
    if (isNews)
        answeredLibraries.removeString (files.libraryPath);
    else if (answeredLibraries.contains (files.libraryPath))
        return;

    const auto filesText = sonaplex::audio::LibraryReader::nameMissingFiles (files);
    voices[(size_t) voice] = {files.libraryPath, libraryName, filesText, true};
    show (juce::Array<juce::var>{true, libraryName, voice, filesText});
}

void MissingAudioFilesRecord::outcome (int voice, bool loaded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (loaded && voice >= 0 && voice < (int) voices.size())
    {
        voices[(size_t) voice] = {};
        answeredLibraries.removeString (chosenPath (voice));
    }

    forgetWhatIsNoLongerChosen();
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
            show (juce::Array<juce::var>{true, kept.libraryName, (int) voice, kept.filesText});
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

    showKept();
}

juce::String MissingAudioFilesRecord::getFilesText (int voice) const
{
    return voice >= 0 && voice < (int) voices.size() && voices[(size_t) voice].isKept ? voices[(size_t) voice].filesText : juce::String();
}

void MissingAudioFilesRecord::forgetWhatIsNoLongerChosen()
{
    for (size_t voice = 0; voice < voices.size(); ++voice)
        if (voices[voice].isKept && chosenPath ((int) voice) != voices[voice].libraryPath)
            voices[voice] = {};
}
