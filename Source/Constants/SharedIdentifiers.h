#pragma once

#include <CommonSource/Audio/Library/NoLibraryTexts.h>
#include <juce_core/juce_core.h>

#include <mutex>

// The plug-in's store node types, message keys, placeholder texts and database column names.
// Each is defined once (SharedIdentifiers.cpp); the plug-in's own code lives in the global
// namespace, and these names carry the "k" prefix that marks them as shared constants.

/** Prefix of a voice's library node (followed by the voice index digit). */
extern const juce::String kLibraryDataTreeType;
/** Prefix of a voice's engine-controls node. */
extern const juce::String kVoiceControlsTreeType;
/** The node holding the visualiser's visibility flag. */
extern const juce::String kVisualiserVisibilityTreeType;
/** The node holding the index of the voice shown in the editor. */
extern const juce::String kActiveVoiceIndexTreeType;
/** The node holding the settings that are not host parameters. */
extern const juce::String kNonAutomatableParamTreeType;

/** The sound-library folder below the machine-wide data root ("/"-separated, relative). */
extern const juce::String kLibrariesSubfolder;
/** The custom thumbnail list below the machine-wide data root (relative). */
extern const juce::String kCustomThumbnailListSubpath;

/** Asks for a library's deletion. */
extern const juce::String kConfirmLibraryDeletionKey;
/** The user confirmed a deletion (stored text begins "ibrary"). */
extern const juce::String kLibraryShouldBeDeletedKey;
/** A library was deleted (stored text begins "ibrary"). */
extern const juce::String kLibraryWasDeletedKey;
/** The library chosen for deletion is in use (stored text begins "ibrary"). */
extern const juce::String kLibraryToBeDeletedIsInUseKey;
/** The processor's sample rate (double), posted when it is prepared and when asked (8021). */
extern const juce::String kPrepareToPlayDataKey;
/** A voice's library could not be loaded (array: voice index, the failure's text). */
extern const juce::String kVoiceLibraryFailedKey;
/** The user chose again the library a voice has (int: the voice index): the engine reads it again
    when its load failed or it changed on disk. */
extern const juce::String kChooseVoiceLibraryAgainKey;
/** The place of a library's sounds was stored (its name): every voice naming it reads it again. */
extern const juce::String kLibrarySoundsFoundKey;
/** An editor saw libraries' folders in the libraries folder (a name, or an array of names):
    every voice that found one of them gone reads it again. */
extern const juce::String kLibraryFolderSeenKey;
/** The engine reads a voice's library again after it was chosen again (int: the voice index). */
extern const juce::String kVoiceLibraryReadAgainKey;
/** A voice waits for its library, which keeps changing on disk, to hold still (array: voice
    index, the notice's text): it has answered a load that waits, and does not play yet. */
extern const juce::String kVoiceLibraryWaitingKey;
/** An editor opened (void): the engine sends it (8013) missing audio files of a voice's library
    that are still true and that no user has answered. */
extern const juce::String kTellMissingAudioFilesKey;
/** The user answered the missing-files window (int: the voice index): the engine forgets that
    library's missing files. */
extern const juce::String kMissingAudioFilesAnsweredKey;
/** The file in a library's folder naming the folder of its source sounds (first line). */
extern const juce::String kNewSamplesPathFileName;
/** Corpusmaker could not be started. */
extern const juce::String kShowCorpusmakerMissingKey;

/** The library shop page's path on the maker's web site. */
extern const juce::String kShopPagePath;

// kNoFileLoadedText and kNoDatabaseLoadedText, the store's texts for no library, come with the
// library's own NoLibraryTexts.h (included above): its loader reads them too.
/** The sound files the sample browser lists. */
extern const juce::String kAudioFilePattern;
/** An empty text. */
extern const juce::String kEmptyText;

/** First selected feature column of the library database. */
extern const juce::String kFeatureColumnQ;
/** Second selected feature column. */
extern const juce::String kFeatureColumnR;
/** Third selected feature column. */
extern const juce::String kFeatureColumnS;

/** Held for the whole of each library-database read, so at most one voice reads at a time. */
extern std::mutex kLibraryDatabaseLock;
