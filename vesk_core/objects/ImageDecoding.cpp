/*
 * Turns PNG or JPEG bytes into a JUCE image, choosing the codec by the leading bytes. Both paths
 * read the header, check the claimed size, decode into a plain byte buffer and copy that into the
 * image pixel by pixel. Every path sets result, and a failed one returns a null image. libpng
 * reports errors by return value, while libjpeg's errors jump back into the decoding function,
 * which therefore keeps its pixel buffer in the caller.
 */
#include "ImageDecoding.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <vector>

// jpeglib.h uses FILE and size_t without including their headers, so cstdio has to come before it.
extern "C"
{
#include <jpeglib.h>
}

namespace vesk
{
namespace
{
    juce::Result checkDimensions (juce::int64 width, juce::int64 height, int maxDimension, juce::int64 maxPixels)
    {
        if (width <= 0 || height <= 0)
            return juce::Result::fail ("picture has no size");

        // The sides are compared first and the product is 64-bit, so it can't overflow an int.
        // With a limit of 16,777,216 pixels, 16384 x 1024 just passes and 16384 x 1025 is refused.
        if (width > maxDimension || height > maxDimension || width * height > maxPixels)
            return juce::Result::fail ("picture too large: " + juce::String (width) + " x " + juce::String (height));

        return juce::Result::ok();
    }

    juce::Image decodePng (const void* data, size_t numBytes, int maxDimension, juce::int64 maxPixels, juce::Result& result)
    {
        // libpng requires the structure to be zeroed and its version set before the first call.
        png_image image{};
        image.version = PNG_IMAGE_VERSION;

        // The simplified API catches every libpng error itself and reports it by its result.
        if (png_image_begin_read_from_memory (&image, data, numBytes) == 0)
        {
            result = juce::Result::fail ("damaged PNG: " + juce::String (static_cast<const char*> (image.message)));
            png_image_free (&image);
            return {};
        }

        result = checkDimensions (image.width, image.height, maxDimension, maxPixels);

        if (result.failed())
        {
            png_image_free (&image);
            return {};
        }

        // Has libpng convert palette, grey and 16-bit pictures to four bytes per pixel. It must be
        // set before PNG_IMAGE_SIZE, which depends on it: 100 x 50 pixels need 20,000 bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> pixels ((size_t) PNG_IMAGE_SIZE (image));

        // A row stride of 0 means tightly packed rows, which the width * 4 offset below relies on.
        if (png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) == 0)
        {
            result = juce::Result::fail ("damaged PNG: " + juce::String (static_cast<const char*> (image.message)));
            png_image_free (&image);
            return {};
        }

        const auto width = (int) image.width;
        const auto height = (int) image.height;
        juce::Image picture (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            const auto* row = pixels.data() + (size_t) y * (size_t) width * 4;

            for (int x = 0; x < width; ++x)
            {
                const auto* p = row + x * 4;
                // libpng delivers unpremultiplied alpha; going through Colour lets JUCE
                // premultiply it for the ARGB image.
                bitmap.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
            }
        }

        return picture;
    }

    // The manager must stay the first member: libjpeg only knows a pointer to it, and
    // jpegErrorExit casts that pointer back to the whole structure to find the jump buffer.
    struct JpegErrorManager
    {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    // libjpeg does not expect error_exit to return, and its default version ends the process, so
    // this one jumps out instead.
    void jpegErrorExit (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<JpegErrorManager*> (info->err)->jump, 1);
    }

    // Drops warnings and trace messages, which libjpeg would otherwise print to stderr.
    void jpegSilentMessage (j_common_ptr, int) {}

    // No object with a destructor lives in this frame between setjmp and a possible longjmp
    // except those declared before setjmp, which the jump does not skip.
    bool decodeJpegPixels (const void* data, size_t numBytes, int maxDimension, juce::int64 maxPixels, std::vector<unsigned char>& rgb, int& width, int& height, juce::Result& result)
    {
        jpeg_decompress_struct info;
        JpegErrorManager errors;
        info.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = jpegErrorExit;
        errors.manager.emit_message = jpegSilentMessage;

        // The direct call returns 0 and decoding goes on. An error in a libjpeg call below comes
        // back here with 1, so this must stay ahead of those calls.
        if (setjmp (errors.jump) != 0)
        {
            jpeg_destroy_decompress (&info);
            result = juce::Result::fail ("damaged JPEG");
            return false;
        }

        jpeg_create_decompress (&info);
        jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) numBytes);
        jpeg_read_header (&info, TRUE);

        // The header is enough to know the size, so an oversized picture is turned away before
        // decompression starts and the pixel buffer grows.
        if (checkDimensions (info.image_width, info.image_height, maxDimension, maxPixels).failed())
        {
            jpeg_destroy_decompress (&info);
            result = juce::Result::fail ("picture too large: " + juce::String ((int) info.image_width) + " x " + juce::String ((int) info.image_height));
            return false;
        }

        // Must come after jpeg_read_header, which sets a default, and before decompression starts.
        // Grey pictures are expanded to the three bytes per pixel assumed below.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress (&info);

        width = (int) info.output_width;
        height = (int) info.output_height;
        rgb.assign ((size_t) width * (size_t) height * 3, 0);

        // jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out
        // afresh on each pass.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = rgb.data() + (size_t) info.output_scanline * (size_t) width * 3;
            jpeg_read_scanlines (&info, &row, 1);
        }

        jpeg_finish_decompress (&info);
        jpeg_destroy_decompress (&info);
        result = juce::Result::ok();
        return true;
    }

    juce::Image decodeJpeg (const void* data, size_t numBytes, int maxDimension, juce::int64 maxPixels, juce::Result& result)
    {
        // Owned here, outside the frame an error jump lands in, so the buffer is freed normally
        // whether decoding succeeds or fails.
        std::vector<unsigned char> rgb;
        int width = 0;
        int height = 0;

        if (!decodeJpegPixels (data, numBytes, maxDimension, maxPixels, rgb, width, height, result))
            return {};

        // The image is not cleared, as the loop below writes every pixel.
        juce::Image picture (juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData bitmap (picture, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = rgb.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
                bitmap.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
            }

        return picture;
    }
} // namespace

juce::Image ImageDecoding::decode (const void* data, size_t numBytes, int maxDimension, juce::int64 maxPixels, juce::Result& result)
{
    const auto* d = static_cast<const juce::uint8*> (data);

    // Ten bytes cover the longest signature compared below, the eight of PNG, so no comparison
    // reads past the data.
    if (d == nullptr || numBytes < 10)
    {
        result = juce::Result::fail ("no picture data");
        return {};
    }

    static const juce::uint8 pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    if (std::memcmp (d, pngSignature, sizeof (pngSignature)) == 0)
        return decodePng (data, numBytes, maxDimension, maxPixels, result);

    if (d[0] == 0xff && d[1] == 0xd8)
        return decodeJpeg (data, numBytes, maxDimension, maxPixels, result);

    // JUCE's GIF reader does not survive damaged data, and the plug-in writes PNG only.
    if (std::memcmp (d, "GIF87a", 6) == 0 || std::memcmp (d, "GIF89a", 6) == 0)
    {
        result = juce::Result::fail ("GIF pictures are not read");
        return {};
    }

    result = juce::Result::fail ("not a PNG or JPEG picture");
    return {};
}
} // namespace vesk
