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
