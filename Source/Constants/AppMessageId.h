#pragma once

/** The plug-in's numeric application messages. Their ids are fixed numbers of the range 8000 to
    8024 with no address text; a sender puts the number into the message. Ids of the range that
    are not listed here carry no message. */
namespace AppMessageId
{
/** String: the instance tag of the preset target to save ("plugin_presets"). */
constexpr int openPresetSaver = 8000;
/** void: the missing-database window was closed; the engine forgets the problem it reported. */
constexpr int missingDatabaseClosed = 8006;
/** int: a library could not be loaded (1 no database for the rate, 2 unreadable, 3 deleted). */
constexpr int showMissingDatabase = 8007;
/** bool: true when a library load begins, false when every voice has reported after it. */
constexpr int libraryLoading = 8008;
/** bool: shows (true) or hides (false) the library path changer. */
constexpr int showLibraryPathChanger = 8011;
/** Array of Strings: library name, new folder of its sounds, and optionally the voice index. */
constexpr int relocateLibrary = 8012;
/** Array: true, the library name and the voice index whose audio files are missing or damaged,
    and (optionally) the text naming the files ("kick.wav and 2 more (3 of 40 sounds)"). */
constexpr int missingAudioFiles = 8013;
/** Array of Strings: library name, location (unused), voice index as decimal text. */
constexpr int selectVoiceLibrary = 8015;
/** String: the full path of the sound file to preview. */
constexpr int previewFile = 8016;
/** void: stops the preview and releases its file. */
constexpr int stopPreview = 8017;
/** double: start of the preview region, a fraction 0 to 1 of the file. */
constexpr int previewStart = 8018;
/** double: end of the preview region, a fraction 0 to 1 of the file. */
constexpr int previewEnd = 8019;
/** double: the preview volume. */
constexpr int previewVolume = 8020;
/** void: asks the engine to post "prepareToPlayData" with its sample rate. */
constexpr int requestPrepareToPlayData = 8021;
/** int: the voice whose library finished loading. */
constexpr int voiceLibraryReady = 8023;
/** int: a voice that kept its library while others loaded. */
constexpr int voiceLibraryUnchanged = 8024;

/** The first id of the range. */
constexpr int firstId = 8000;
/** The last id of the range. */
constexpr int lastId = 8024;
} // namespace AppMessageId
