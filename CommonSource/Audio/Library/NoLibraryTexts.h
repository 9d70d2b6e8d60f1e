#pragma once

#include <juce_core/juce_core.h>

// What the store holds for a voice that has no library, read alike by the library's loader and
// by the plug-in above it. Shared constants of the plug-in's own, hence global and "k"-prefixed.

/** A voice's library path while it has no library. */
inline const juce::String kNoFileLoadedText ("no file loaded");
/** A voice's database name while no database is loaded. */
inline const juce::String kNoDatabaseLoadedText ("no database loaded");
