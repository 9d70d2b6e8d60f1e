#include "SharedIdentifiers.h"

const juce::String kLibraryDataTreeType ("libraryDataTree");
const juce::String kVoiceControlsTreeType ("VoiceControlsTree");
const juce::String kVisualiserVisibilityTreeType ("VisualiserVisibilityTree");
const juce::String kActiveVoiceIndexTreeType ("ActiveVoiceIndexTree");
const juce::String kNonAutomatableParamTreeType ("NonAutomatableParamTree");

const juce::String kLibrariesSubfolder ("Vantric/Sonaplex/Library/Sonaplex Libraries");
const juce::String kCustomThumbnailListSubpath ("Vantric/Sonaplex/Library/Thumbnails/Custom/CustomThumbnailPathList.txt");

const juce::String kConfirmLibraryDeletionKey ("confirm_library_deletion");
// Saved message ids are built from these exact texts, missing "l" included.
const juce::String kLibraryShouldBeDeletedKey ("ibrary_should_be_deleted");
const juce::String kLibraryWasDeletedKey ("ibrary_was_deleted");
const juce::String kLibraryToBeDeletedIsInUseKey ("ibrary_to_be_deleted_is_in_use");
const juce::String kShowCorpusmakerMissingKey ("show_corpusmaker_missing");

const juce::String kShopPagePath ("/product-category/sonaplex-libraries/");

const juce::String kPrepareToPlayDataKey ("prepareToPlayData");
const juce::String kVoiceLibraryFailedKey ("voiceLibraryFailed");
const juce::String kChooseVoiceLibraryAgainKey ("chooseVoiceLibraryAgain");
const juce::String kLibrarySoundsFoundKey ("librarySoundsFound");
const juce::String kLibraryFolderSeenKey ("libraryFolderSeen");
const juce::String kVoiceLibraryReadAgainKey ("voiceLibraryReadAgain");
const juce::String kVoiceLibraryWaitingKey ("voiceLibraryWaiting");
const juce::String kTellMissingAudioFilesKey ("tellMissingAudioFiles");
const juce::String kMissingAudioFilesAnsweredKey ("missingAudioFilesAnswered");
const juce::String kNewSamplesPathFileName ("NewSamplesPath.txt");
const juce::String kAudioFilePattern ("*.wav; *.aif; *.aiff; *.flac; *.ogg");
const juce::String kEmptyText;

const juce::String kFeatureColumnQ ("q");
const juce::String kFeatureColumnR ("r");
const juce::String kFeatureColumnS ("s");

std::mutex kLibraryDatabaseLock;
