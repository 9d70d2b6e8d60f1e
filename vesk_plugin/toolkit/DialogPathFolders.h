#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The folders a dialog's shortened paths keep readable, as the program that shows the dialog
    knows them: the toolkit knows no folder of any product. */
struct DialogPathFolders
{
    /** In a path that runs through one of these, the folder right below it keeps its name whole
        (below a libraries folder: the library the path is about). */
    juce::Array<juce::File> keepFolderBelow;

    /** In a path that lies in one of these, every name of that folder is kept whole (the folder
        a notice is about). */
    juce::Array<juce::File> keepWhole;

    /** The user's home folder, written "~" in the paths that lie in it when a text's paths do
        not all fit whole (none: every path starts as given). */
    juce::File home;
};
} // namespace vesk
