#include "LibraryListedFile.h"

namespace vesk
{
LibraryListedFile::LibraryListedFile (const juce::File& f, Ptr parentEntry, Facts listed)
    : LibraryDiskFile (f, std::move (parentEntry))
    , facts (listed)
{
}

LibraryListedFile::LibraryListedFile (const juce::File& f, const juce::String& shownName, Ptr parentEntry, bool topLevel, Facts listed)
    : LibraryDiskFile (f, shownName, std::move (parentEntry), topLevel)
    , facts (listed)
{
}
} // namespace vesk
