/*
 * Checks how a picture is stored as base-64 text in a tree node, how it is read back, and what
 * happens to text that cannot be decoded. The helpers draw small pictures, encode them as PNG or
 * JPEG and tamper with the bytes, for example so that a header claims a size the data does not
 * have. The central rule is that an unreadable picture still yields an object that remembers its
 * text, so loading and saving a document loses nothing. The count of reported errors is shared
 * state and has to be cleared around each use.
 */
#include "ObjectTestHelpers.h"

#include <vesk_core/objects/Base64Block.h>
#include <vesk_core/objects/SerializableImage.h>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
using vesk::SerializableImage;

// RGB has no alpha, so no premultiplied rounding can disturb a pixel comparison. At 64 x 32 the
// channels peak at 63 * 4 = 252, 31 * 8 = 248 and 63 + 31 = 94, so none of them wraps past 255.
juce::Image makeOpaquePicture (int width, int height)
{
    juce::Image picture (juce::Image::RGB, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 4), (juce::uint8) (y * 8), (juce::uint8) (x + y)));

    return picture;
}

juce::MemoryBlock pngBytes (const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock jpegBytes (const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream (picture, out);
    return out.getMemoryBlock();
}

// Rewrites the frame size in the first start-of-frame segment.
juce::MemoryBlock jpegClaiming (juce::MemoryBlock jpeg, int size)
{
    // The block was taken by value, so the caller's bytes stay intact for further cases.
    auto* d = static_cast<juce::uint8*> (jpeg.getData());

    // Starts behind the two-byte start-of-image marker. The bound i + 9 keeps the furthest write,
    // at i + 8, inside the block.
    for (size_t i = 2; i + 9 < jpeg.getSize(); ++i)
        if (d[i] == 0xff && d[i + 1] == 0xc0)
        {
            // Behind the marker come two length bytes and one precision byte, then height and
            // width, high byte first. 60000 is 0xea60, so each pair becomes 0xea, 0x60.
            d[i + 5] = d[i + 7] = (juce::uint8) (size >> 8);
            d[i + 6] = d[i + 8] = (juce::uint8) (size & 0xff);
            break;
        }

    return jpeg;
}

// Claims another size in the PNG header, with a checksum that still matches.
juce::MemoryBlock pngClaiming (juce::MemoryBlock png, juce::uint32 width, juce::uint32 height)
{
    auto* d = static_cast<juce::uint8*> (png.getData());

    // The header chunk's width starts at byte 16 and its height at byte 20, both big-endian:
    // 100000 is written as 00 01 86 a0.
    for (int i = 0; i < 4; ++i)
    {
        d[16 + i] = (juce::uint8) (width >> (24 - 8 * i));
        d[20 + i] = (juce::uint8) (height >> (24 - 8 * i));
    }

    // The checksum covers the four type bytes and the 13 data bytes, 17 in all from byte 12. With
    // a stale one a decoder could refuse the picture for its checksum, and the claimed size would
    // go untested.
    const auto crc = (juce::uint32) crc32 (0, d + 12, 17);

    for (int i = 0; i < 4; ++i)
        d[29 + i] = (juce::uint8) (crc >> (24 - 8 * i));

    return png;
}

// Builds the node by hand, so a test can supply text that did not come from the encoder.
juce::ValueTree imageNode (const juce::String& text)
{
    juce::ValueTree node ("serialized_object");
    node.setProperty ("image", text, nullptr);
    node.setProperty ("object_type", "serializableimage", nullptr);
    node.setProperty ("object_version", 1, nullptr);
    return node;
}

// The reference does not keep the object alive: callers hold the counted pointer for as long as
// they use it.
SerializableImage& asImage (juce::ReferenceCountedObject* object)
{
    auto* image = dynamic_cast<SerializableImage*> (object);
    EXPECT_NE (image, nullptr);
    return *image;
}

TEST (SerializableImageTest, APictureRoundTripsThroughItsPngText)
{
    const juce::ReferenceCountedObjectPtr<SerializableImage> original (new SerializableImage (makeOpaquePicture (64, 32)));
    const auto node = sonaplex::test::encodeObject (*original);

    EXPECT_EQ (node["object_type"].toString(), "serializableimage");
    EXPECT_EQ (static_cast<int> (node["object_version"]), 1);
    const auto text = node["image"].toString();
    // The text begins with the number of encoded bytes in decimal and a dot. Encoding the same
    // picture again gives the same length, which supplies the expected prefix.
    EXPECT_TRUE (text.startsWith (juce::String (pngBytes (original->getImage()).getSize()) + "."));

    const juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> decoded (SerializableImage::fromValueTree (node));
    const auto& picture = asImage (decoded.get()).getImage();
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getWidth(), 64);
    EXPECT_EQ (picture.getHeight(), 32);

    // PNG is lossless, so the colours must match exactly. ASSERT_EQ stops at the first difference
    // instead of reporting up to 2048 of them.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ (picture.getPixelAt (x, y).getARGB(), original->getImage().getPixelAt (x, y).getARGB()) << x << "," << y;

    EXPECT_EQ (asImage (decoded.get()).getDescription(), "Image (bounds) 0 0 64 32");
}

TEST (SerializableImageTest, JpegTextDecodesIntoAPicture)
{
    juce::MemoryOutputStream jpeg;
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (makeOpaquePicture (40, 20), jpeg));

    const juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> decoded (
        SerializableImage::fromValueTree (imageNode (vesk::Base64Block::encode (jpeg.getMemoryBlock()))));
    // JPEG is lossy, so only the validity and the bounds are compared, not the pixels.
    const auto& picture = asImage (decoded.get()).getImage();
    EXPECT_TRUE (picture.isValid());
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
}

juce::MemoryBlock withBytes (juce::MemoryBlock block, size_t offset, std::initializer_list<juce::uint8> bytes)
{
    for (const auto b : bytes)
        block[offset++] = (char) b;
    return block;
}

TEST (SerializableImageTest, UnreadablePicturesAreKeptAsTextAndWrittenBackUnchanged)
{
    const auto png = pngBytes (makeOpaquePicture (8, 8));
    const auto jpeg = jpegBytes (makeOpaquePicture (16, 16));
    // The length is passed explicitly because the literal contains zero bytes.
    juce::MemoryBlock gif ("GIF89a\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00", 16);

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Each text fails at a different stage, from the base-64 form to the pixel data. 2^31 x 4
    // pixels is 2^33, which wraps to 0 in 32 bits, so an area computed that narrowly would look
    // harmless. In the damaged PNG, the end chunk takes the last 12 bytes and the checksum before
    // it 4 more, so writing 20 bytes from the end hits the last 4 data bytes of the preceding
    // chunk.
    const Case cases[] = {
        {"not base-64", "this is not base-64"},
        {"claimed size beyond the text", "999999999.AAAA"},
        {"no picture at all", vesk::Base64Block::encode (juce::MemoryBlock ("hello world, no picture", 23))},
        {"PNG claiming 100000 x 100000", vesk::Base64Block::encode (pngClaiming (png, 100000, 100000))},
        {"PNG claiming 4 x 2^31 pixels", vesk::Base64Block::encode (pngClaiming (png, 0x80000000, 4))},
        {"PNG claiming no size", vesk::Base64Block::encode (pngClaiming (png, 0, 0))},
        {"GIF (not read)", vesk::Base64Block::encode (gif)},
        {"truncated PNG", vesk::Base64Block::encode (juce::MemoryBlock (png.getData(), png.getSize() / 2))},
        {"PNG with a damaged pixel chunk", vesk::Base64Block::encode (withBytes (png, png.getSize() - 20, {0xde, 0xad, 0xbe, 0xef}))},
        {"truncated JPEG", vesk::Base64Block::encode (juce::MemoryBlock (jpeg.getData(), jpeg.getSize() / 2))},
        {"JPEG claiming 60000 x 60000", vesk::Base64Block::encode (jpegClaiming (jpeg, 60000))},
    };

    for (const auto& c : cases)
    {
        // Starting from a cleared count lets the check below demand exactly one report for each
        // case.
        sonaplex::test::clearReportedErrors();
        const auto tree = sonaplex::test::treeHolding (imageNode (c.text));
        // Decoding changes the tree in place, so it works on a copy and the original stays
        // available for the comparison after saving.
        auto restored = tree.createCopy();
        ASSERT_TRUE (vesk::deserializeValueTree (restored)) << c.what;

        const auto value = restored.getChildWithName ("holder")["thing"];
        auto* image = dynamic_cast<SerializableImage*> (value.getObject());
        ASSERT_NE (image, nullptr) << c.what << ": the property must hold an object, never a null reference";
        EXPECT_FALSE (image->isValid()) << c.what;
        EXPECT_EQ (sonaplex::test::numReportedErrors(), 1) << c.what;

        const auto saved = vesk::serializeValueTree (restored);
        EXPECT_TRUE (saved.isEquivalentTo (tree)) << c.what << "\n"
                                                  << saved.toXmlString() << "\nwas\n"
                                                  << tree.toXmlString();
    }

    // Drops the report of the last case, so that it does not reach whichever test runs next.
    sonaplex::test::clearReportedErrors();
}

TEST (SerializableImageTest, ANodeWithoutImageGivesAnEmptyPictureThatWritesNothing)
{
    const juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> decoded (SerializableImage::fromValueTree (juce::ValueTree ("serialized_object")));
    auto& image = asImage (decoded.get());
    EXPECT_FALSE (image.isValid());

    const auto node = sonaplex::test::encodeObject (image);
    // An empty picture leaves the property out instead of writing an empty text, so the saved node
    // has the same shape as the one that was read.
    EXPECT_FALSE (node.hasProperty ("image"));
    EXPECT_EQ (image.getDescription(), "Image (bounds) 0 0 0 0");
}

TEST (SerializableImageTest, LoadImageFromMemoryAcceptsPicturesAndRejectsEverythingElse)
{
    const auto png = pngBytes (makeOpaquePicture (16, 4));
    juce::Image target;
    vesk::loadImageFromMemory (target, png.getData(), png.getSize());
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (0, 0, 16, 4));

    // The target still holds the 16 x 4 picture here, so this shows that a failed load clears it
    // and does not keep the old one.
    vesk::loadImageFromMemory (target, "garbage", 7);
    EXPECT_FALSE (target.isValid());

    vesk::loadImageFromMemory (target, nullptr, 0);
    EXPECT_FALSE (target.isValid());

    // 16384 x 16384 is 2^28 pixels, which takes 1 GiB at four bytes each, claimed by a file of a
    // few bytes of real picture.
    const auto huge = pngClaiming (png, 16384, 16384);
    vesk::loadImageFromMemory (target, huge.getData(), huge.getSize());
    EXPECT_FALSE (target.isValid());
    auto result = juce::Result::ok();
    // loadImageFromMemory only leaves an invalid image, whereas decodeImage also gives the reason
    // through its result argument.
    EXPECT_FALSE (vesk::decodeImage (huge.getData(), huge.getSize(), result).isValid());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("picture too large")) << result.getErrorMessage();
}
} // namespace
