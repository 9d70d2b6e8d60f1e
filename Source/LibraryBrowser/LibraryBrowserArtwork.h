#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <platform/EmbeddedFaces.h>

#include <memory>

namespace library_browser
{
/** An embedded PNG of the browser by file name, decoded once through JUCE's image cache; a null
    image when the name is not embedded. Message thread. */
juce::Image loadEmbeddedImage (const juce::String& fileName);

/** A new drawable of an embedded SVG or PNG by file name; null when the name is not embedded. */
std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const juce::String& fileName);

/** The embedded faces, decoded once while any holder lives. */
using SharedFaces = juce::SharedResourcePointer<sonaplex::platform::EmbeddedFaces>;

/** An image file through JUCE's image cache, read only when it is a regular file of at most
    maxBytes (a device or a pipe would block the message thread); a null image otherwise. */
juce::Image loadImageFile (const juce::File& file, juce::int64 maxBytes = 1024 * 1024);

/** A picture file read and decoded away from the message thread, with the key the image cache
    files it under (its path and modification time). */
struct Picture
{
    juce::int64 cacheKey = 0;
    juce::Image image;
};

/** Reads an image file as loadImageFile does, without the image cache; a null image otherwise.
    Any thread: it looks at the disk, so never the message thread's. */
Picture readPicture (const juce::File& file, juce::int64 maxBytes = 1024 * 1024);

/** The image cache's copy of a picture read (one decoded copy serves every list), filed there
    when the cache holds none. Message thread. */
juce::Image sharePicture (const Picture& picture);
} // namespace library_browser

namespace library_browser
{
/** Whether a component animation may fly a proxy image: JUCE sizes the proxy by a display, so
    without any (a headless test or render) the component itself is moved. */
bool canAnimateWithProxy();
} // namespace library_browser
