#pragma once

#include <vesk_core/serialisation/GarbageCollectedObject.h>
#include <vesk_core/serialisation/Serializable.h>

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** A picture that travels inside a tree property as the base-64 text of a PNG file (type
    "serializableimage"). It holds the picture (JUCE's Image cannot be derived from), or none. An
    "image" text that held no readable picture is kept as it was and written back unchanged.
    Always made with new: the garbage collector holds a reference. */
class SerializableImage : public GarbageCollectedObject,
                          public Serializable
{
public:
    /** The registered type name. */
    static constexpr const char* typeName = "serializableimage";

    /** Limits on what a stored picture may claim before anything is allocated for it. */
    static constexpr int maxDimension = 16384;
    static constexpr juce::int64 maxPixels = 16 * 1024 * 1024;
    static constexpr size_t maxEncodedBytes = 64 * 1024 * 1024;

    /** An object without a picture. */
    SerializableImage() = default;

    /** An object holding the given picture. */
    explicit SerializableImage (const juce::Image& picture);

    void serialize (juce::ValueTree& tree, int& version, juce::String& typeNameOut) override;

    /** "Image (bounds) x y w h". */
    juce::String getDescription() const override;

    /** The creator: builds the object from its node; never null (an unreadable picture leaves the
        object without one, keeping the original text for the next save). */
    static juce::ReferenceCountedObject* fromValueTree (const juce::ValueTree& node);

    /** The picture; null when there is none. */
    const juce::Image& getImage() const noexcept { return picture; }

    /** True when the object holds a picture. */
    bool isValid() const noexcept { return picture.isValid(); }

    /** The "image" text kept from decoding when it held no readable picture, else empty. */
    const juce::String& getKeptText() const noexcept { return keptText; }

private:
    juce::Image picture;
    juce::String keptText;
    bool hasKeptText = false;

    JUCE_DECLARE_NON_COPYABLE (SerializableImage)
};

/** Loads a PNG or JPEG from memory into target (read in place, not copied); bytes that are no
    picture, are damaged, or claim dimensions beyond SerializableImage's limits leave target null. */
void loadImageFromMemory (juce::Image& target, const void* data, size_t numBytes);

/** The picture in the bytes within SerializableImage's limits, or a null image and the reason. */
juce::Image decodeImage (const void* data, size_t numBytes, juce::Result& result);
} // namespace vesk
