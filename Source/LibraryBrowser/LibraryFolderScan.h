#pragma once

#include <juce_core/juce_core.h>

namespace library_browser
{
/** The factory libraries that come in two editions: each plain name and, at the same position,
    that name followed by " Pro". The library list and the bottom bar share it. */
const juce::StringArray& getPlainEditionNames();
/** The full editions, in the order of getPlainEditionNames(). */
const juce::StringArray& getProEditionNames();

/** Whether the name is a full factory edition, ignoring case (such libraries cannot be deleted). */
bool isFullFactoryEdition (const juce::String& name);

/** Whether a folder name can be chosen as a library: the one rule of both the scan and the
    selection (no leading "." or "~", no separators or control characters, at most 200 bytes).
    The failure text names the problem. */
juce::Result checkLibraryFolderName (const juce::String& name);

/** The library folders directly inside root whose names checkLibraryFolderName accepts, in the
    order the file system gives, without a plain factory edition whose full edition is there
    too. Empty when root is missing. */
juce::Array<juce::File> findLibraryFolders (const juce::File& root);

/** Drops the plain edition of each factory pair whose two folders are both listed. */
void removeFactoryDuplicates (juce::Array<juce::File>& folders, const juce::File& root);

/** Sorts stably by folder name in lower case, compared by code points. */
void sortLibraryFolders (juce::Array<juce::File>& folders);
} // namespace library_browser
