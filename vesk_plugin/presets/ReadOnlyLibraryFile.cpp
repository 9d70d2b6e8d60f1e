#include "ReadOnlyLibraryFile.h"

namespace vesk
{
ReadOnlyLibraryFile::ReadOnlyLibraryFile (Ptr parentEntry)
    : LibraryFile (std::move (parentEntry))
{
}

juce::Result ReadOnlyLibraryFile::createFolder()
{
    return juce::Result::fail ("Read-only location cannot have folders created in it");
}

juce::Result ReadOnlyLibraryFile::write (const juce::String&)
{
    return juce::Result::fail ("Read-only location cannot have things written to it");
}

juce::Result ReadOnlyLibraryFile::writeNew (const juce::String& text)
{
    return write (text);
}

juce::Result ReadOnlyLibraryFile::moveTo (Ptr)
{
    return juce::Result::fail ("Read-only location cannot be moved");
}

juce::Result ReadOnlyLibraryFile::erase()
{
    return juce::Result::fail ("Read-only location cannot be erased");
}

juce::Result ReadOnlyLibraryFile::createFolderStructure()
{
    return juce::Result::fail ("Read-only location cannot have folder structure created");
}
} // namespace vesk
