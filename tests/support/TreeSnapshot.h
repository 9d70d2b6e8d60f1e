#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::test
{
/**
    Everything about the tree at folder that a write, rename or delete anywhere in it would change:
    each entry's path, kind, inode, size, modification time (a folder's moves when anything is made
    in it or taken from it, even for a moment), a link's target and a file's bytes. Links are
    recorded, never followed. Two equal snapshots: the tree was left as it was, byte for byte.
*/
juce::String snapshotTree (const juce::File& folder);

/** A folder elsewhere for a link to lead to: a few files and a sub-folder with known bytes. */
void fillWithKeepsakes (const juce::File& folder);
} // namespace sonaplex::test
