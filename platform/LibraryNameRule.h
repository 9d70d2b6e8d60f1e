#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/** What keeps a name from naming a library folder (or a preset) that the plug-in lists and opens. */
enum class LibraryNameProblem
{
    none,
    empty,            // blank
    leadingDot,       // ".", ".." or any hidden name
    separator,        // "/" or "\"
    controlCharacter, // below U+0020, or U+007F: a tab, a line break
    path,             // absolute, or "~" first, which a path reads as a home folder
    tooLong           // over maxLibraryNameBytes
};

/** The longest name in UTF-8 bytes: room for an extension within the usual 255-byte limit. */
constexpr int maxLibraryNameBytes = 200;

/** The one rule for library and preset names: the plug-in lists and opens only names it accepts,
    and Corpusmaker builds only such names. The first problem found, in the enum's order. */
LibraryNameProblem findLibraryNameProblem (const juce::String& name);

/** findLibraryNameProblem with the plug-in's texts: the failure says what is wrong. */
juce::Result checkLibraryName (const juce::String& name);
} // namespace sonaplex::platform
