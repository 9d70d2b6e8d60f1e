#pragma once

#include <vesk_plugin/presets/LibraryFile.h>

namespace vesk
{
/** The base of entries that refuse every change. */
class ReadOnlyLibraryFile : public LibraryFile
{
public:
    /** An entry reached from parent (may be null). */
    explicit ReadOnlyLibraryFile (Ptr parent = nullptr);

    bool isReadOnly() const override { return true; }
    juce::Result createFolder() override;
    juce::Result write (const juce::String& text) override;
    juce::Result writeNew (const juce::String& text) override;
    juce::Result moveTo (Ptr destination) override;
    juce::Result erase() override;
    juce::Result createFolderStructure() override;
};
} // namespace vesk
