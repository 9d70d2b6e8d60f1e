#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The user's trash folder after the freedesktop layout: $XDG_DATA_HOME/Trash, else
    ~/.local/share/Trash. */
juce::File getTrashFolder();

/** Moves a file or folder into the trash's "files" folder and records its origin in a
    ".trashinfo" file under "info", creating both folders when missing. A missing file counts as
    done. A link is moved as itself. The trash may be reached through links (the user's choice of
    place), but a "files" or "info" folder that is a link leading out of it is refused, with words,
    and nothing in the trash is ever replaced. On failure the file stays where it was. Message thread. */
juce::Result moveToTrash (const juce::File& file);
} // namespace vesk
