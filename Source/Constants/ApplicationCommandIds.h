#pragma once

// Fixed message ids of the plug-in's application commands that the library browser sends or
// handles; every sender and handler names them from here.

/** Payload bool: true when a library load starts (the loading window opens), false when every voice is ready. */
inline constexpr int kLibraryLoadingCommand = 8008;
/** Payload array {library name, new samples folder}: a library's source sounds moved. */
inline constexpr int kLibrarySamplesRelocatedCommand = 8012;
/** Payload array {library name, -, voice index as text}: a voice reloads its library. */
inline constexpr int kReloadVoiceLibraryCommand = 8015;
/** No payload: asks the processor to post "prepareToPlayData". */
inline constexpr int kRequestSampleRateCommand = 8021;
/** Payload int voice index: that voice's library finished loading. */
inline constexpr int kVoiceLibraryReadyCommand = 8023;
/** Payload String: the full path of the sound file the preview player loads and starts. */
inline constexpr int kPreviewFileCommand = 8016;
/** No payload: stops the preview player and releases its file. */
inline constexpr int kStopPreviewCommand = 8017;
/** Payload double: the start of the preview region, a fraction 0 to 1 of the file. */
inline constexpr int kPreviewStartCommand = 8018;
/** Payload double: the end of the preview region, a fraction 0 to 1 of the file. */
inline constexpr int kPreviewEndCommand = 8019;
/** Payload double: the preview volume, 0 to 1. */
inline constexpr int kPreviewVolumeCommand = 8020;
