/*
 * Carries a picture through a tree property: saving compresses it to PNG and encodes that as text,
 * and loading reverses both steps through the size-limited decoder. When loading fails, the
 * original text is held beside the null picture, and saving falls back to it.
 */
#include "SerializableImage.h"

#include "Base64Block.h"
#include "ImageDecoding.h"

#include <vesk_core/utils/ErrorReporter.h>

namespace vesk
{
namespace
{
    const juce::Identifier imageKey ("image");
} // namespace

juce::Image decodeImage (const void* data, size_t numBytes, juce::Result& result)
{
    return ImageDecoding::decode (data, numBytes, SerializableImage::maxDimension, SerializableImage::maxPixels, result);
}

void loadImageFromMemory (juce::Image& target, const void* data, size_t numBytes)
{
    auto result = juce::Result::ok();
    // The reason for a failure is dropped here, and whatever target held before is replaced even
    // then.
    target = decodeImage (data, numBytes, result);
}

SerializableImage::SerializableImage (const juce::Image& pictureToHold)
    : picture (pictureToHold)
{
}

void SerializableImage::serialize (juce::ValueTree& tree, int& version, juce::String& typeNameOut)
{
    typeNameOut = typeName;
    version = 1;

    if (isValid())
    {
        // The PNG is finished in memory first, so a failed write leaves the tree property
        // untouched.
        juce::MemoryOutputStream png;

        if (juce::PNGImageFormat().writeImageToStream (picture, png))
        {
            tree.setProperty (imageKey, Base64Block::encode (png.getMemoryBlock()), nullptr);
            return;
        }

        reportError (2, juce::String (__LINE__), __FILE__, "A picture could not be saved; its previous data is kept.");
    }

    // Without a picture the object writes back what it was read from (or nothing), so a
    // save never turns unreadable data into an empty or made-up value.
    if (hasKeptText)
        tree.setProperty (imageKey, keptText, nullptr);
}

juce::String SerializableImage::getDescription() const
{
    return "Image (bounds) " + picture.getBounds().toString();
}

juce::ReferenceCountedObject* SerializableImage::fromValueTree (const juce::ValueTree& node)
{
    auto* object = new SerializableImage(); // held by the garbage collector

    if (!node.hasProperty (imageKey))
        return object;

    const auto text = node.getProperty (imageKey).toString();
    juce::MemoryBlock bytes;
    auto result = Base64Block::decode (text, maxEncodedBytes, bytes);

    // result carries the base-64 error or, past this point, the picture decoder's, so the report
    // below names the stage that failed.
    if (result.wasOk())
    {
        object->picture = decodeImage (bytes.getData(), bytes.getSize(), result);

        if (object->picture.isValid())
            return object;
    }

    // The flag is separate from the text so that a property that was present but empty is also
    // written back.
    object->keptText = text;
    object->hasKeptText = true;
    reportError (2, juce::String (__LINE__), __FILE__, "A stored picture could not be read (" + result.getErrorMessage() + "); it is kept unchanged.");
    return object;
}
} // namespace vesk
