/*
 * Turns artwork into JUCE images and drawables from two sources: data built into the program,
 * looked up by file name, and files on disk, which are tested with stat before they are opened. A
 * disk picture takes one of two paths: loadImageFile goes through JUCE's image cache in one step,
 * while readPicture decodes without it and sharePicture later files the result under the key made
 * at reading. A missing source gives a null image or drawable, so callers test the result.
 */
#include "LibraryBrowserArtwork.h"

#include <vesk_plugin/ui/EmbeddedAssets.h>

#include <sys/stat.h>

namespace library_browser
{
juce::Image loadEmbeddedImage (const juce::String& fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}

std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const juce::String& fileName)
{
    int size = 0;
    const auto* data = vesk::EmbeddedAssets::getArtwork (fileName, size);
    return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
}

juce::Image loadImageFile (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info
    {
    };

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    if (!S_ISREG (info.st_mode) || (juce::int64) info.st_size > maxBytes)
        return {};

    return juce::ImageCache::getFromFile (file);
}

Picture readPicture (const juce::File& file, juce::int64 maxBytes)
{
    struct stat info
    {
    };

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    if (!S_ISREG (info.st_mode) || (juce::int64) info.st_size > maxBytes)
        return {};

    // Decoded here rather than through the cache, which belongs to the message thread; a file
    // rewritten since (a thumbnail made anew) is filed under another key.
    const auto modifiedMs = (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
    // With a modification time of 12 s and 345678901 ns, modifiedMs is 12345 and the key is the
    // hash of the path followed by "_12345".
    return {(file.getFullPathName() + "_" + juce::String (modifiedMs)).hashCode64(), juce::ImageFileFormat::loadFrom (file)};
}

juce::Image sharePicture (const Picture& picture)
{
    // readPicture sets a key even when decoding fails, so this test keeps a null image out of the
    // cache.
    if (!picture.image.isValid())
        return {};

    if (auto cached = juce::ImageCache::getFromHashCode (picture.cacheKey); cached.isValid())
        return cached;

    juce::ImageCache::addImageToCache (picture.image, picture.cacheKey);
    return picture.image;
}
} // namespace library_browser

namespace library_browser
{
bool canAnimateWithProxy()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace library_browser
