#pragma once

#include <vesk_plugin/presets/LibraryDiskFile.h>

namespace vesk
{
/** A disk entry as a listing made elsewhere (the disk looks' thread) found it: whether it is a
    folder and read-only, and that it exists, are answered from that listing, never from the
    disk, so a window that shows and offers entries does not look at the disk to draw a menu or
    accept a drop. Everything else is a disk entry's. Message thread. */
class LibraryListedFile final : public LibraryDiskFile
{
public:
    /** What the listing found. */
    struct Facts
    {
        bool isFolder = false;
        bool isReadOnly = false;
    };

    /** A listed entry below parent. */
    LibraryListedFile (const juce::File& file, Ptr parent, Facts facts);

    /** A listed library root (or a renamed view of one). */
    LibraryListedFile (const juce::File& file, const juce::String& displayName, Ptr parent, bool topLevel, Facts facts);

    bool isFolder() const override { return facts.isFolder; }
    bool isReadOnly() const override { return facts.isReadOnly; }
    bool exists() const override { return true; }

private:
    Facts facts;
};
} // namespace vesk
