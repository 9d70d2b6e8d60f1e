#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** A library-root template such as "$USER_LIBRARY_DIR/Presets/main", expanded against the data
    folders and the setting "library_directory" each time it is asked. Message thread. */
class LibraryPathTemplate
{
public:
    /** Keeps the template text. */
    explicit LibraryPathTemplate (const juce::String& text);

    /** The setting "library_directory" as stored when not empty, else the default user library. */
    juce::String getUserLibraryFolder() const;

    /** The text with "$USER_LIBRARY_DIR", "$CONFIG_DIR", "$FACTORY_DIR" and
        "$FACTORY_LIBRARY_DIR" replaced, in that order (case-sensitive). */
    juce::String expand() const;

    /** The folder the expanded text names. */
    juce::File getFile() const;

private:
    juce::String text;
};
} // namespace vesk
