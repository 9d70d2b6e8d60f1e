#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk
{
/** A library-root template such as "$USER_LIBRARY_DIR/Presets/main", expanded against the data
    folders and the setting "library_directory" each time it is asked. Message thread. */
class LibraryPathTemplate
{
public:
    /** Keeps the template text; the setting is read through the settings list. */
    explicit LibraryPathTemplate (const juce::String& text);

    /** Keeps the template text and the setting's value as one store holds it. */
    LibraryPathTemplate (const juce::String& text, const juce::var& libraryDirectory);

    /** The setting "library_directory" as stored when not empty, else the default user library. */
    juce::String getUserLibraryFolder() const;

    /** The text with "$USER_LIBRARY_DIR", "$CONFIG_DIR", "$FACTORY_DIR" and
        "$FACTORY_LIBRARY_DIR" replaced, in that order (case-sensitive). */
    juce::String expand() const;

    /** The folder the expanded text names. */
    juce::File getFile() const;

private:
    juce::String text;
    std::optional<juce::var> setting;
};
} // namespace vesk
