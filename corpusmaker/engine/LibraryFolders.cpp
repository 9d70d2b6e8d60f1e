#include "LibraryFolders.h"

#include <platform/ProductFolders.h>

namespace corpusmaker
{
juce::File getLibrariesFolder()
{
    return sonaplex::platform::getLibrariesFolder();
}

juce::File getCustomThumbnailsFolder()
{
    return sonaplex::platform::getCustomThumbnailsFolder();
}

juce::File getCustomThumbnailListFile()
{
    return sonaplex::platform::getCustomThumbnailListFile();
}

juce::File getConvertedSamplesFolder()
{
    return sonaplex::platform::getConvertedSamplesFolder();
}
} // namespace corpusmaker
