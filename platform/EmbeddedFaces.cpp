/*
 * Maps the fonts JUCE asks for to faces packed into the binary, unpacking each on first use. A
 * request goes from getFaceFor to findFaceFor, which picks a face by name and style, and on to
 * get, which keeps the unpacked face for later calls. fontData ties each face to its packed bytes,
 * for unpack as well as for getData and getDataSize.
 */
#include "EmbeddedFaces.h"

#include "FallbackTypeface.h"

#include <SonaplexFonts.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sonaplex::platform
{
namespace
{
    struct FontData
    {
        const char* data;
        int size;
    };

    FontData fontData (EmbeddedFaces::Face face) noexcept
    {
        using Face = EmbeddedFaces::Face;

        switch (face)
        {
            case Face::robotoRegular:
                return {SonaplexFonts::RobotoRegular_face, SonaplexFonts::RobotoRegular_faceSize};
            case Face::robotoMedium:
                return {SonaplexFonts::RobotoMedium_face, SonaplexFonts::RobotoMedium_faceSize};
            case Face::robotoBold:
                return {SonaplexFonts::RobotoBold_face, SonaplexFonts::RobotoBold_faceSize};
            case Face::dejaVuSansMono:
                return {SonaplexFonts::DejaVuSansMono_face, SonaplexFonts::DejaVuSansMono_faceSize};
            // Leaves the switch for the return below, so every path returns something.
            case Face::fontAwesome:
                break;
        }

        return {SonaplexFonts::fontawesomewebfont_face, SonaplexFonts::fontawesomewebfont_faceSize};
    }

    // CustomTypeface's own reading of its stream, noting each character on the way: the face
    // passes those it lacks to the machine's fonts.
    juce::juce_wchar readCharacter (juce::InputStream& in)
    {
        // readShort is signed: the step through uint16 keeps values from 0x8000 up from being
        // sign-extended.
        auto n = (juce::uint32) (juce::uint16) in.readShort();

        // A character past 0xffff comes as two surrogates: 0xd83d, 0xde00 gives 0x10000 + (0xf400
        // | 0x200) = 0x1f600.
        if (n >= 0xd800 && n <= 0xdfff)
            n = 0x10000 + (((n - 0xd800) << 10) | ((juce::uint32) (juce::uint16) in.readShort() - 0xdc00));

        return (juce::juce_wchar) n;
    }

    // The packer writes "SPXF", the face's style (the typeface stream keeps only bold and
    // italic), then the stream.
    juce::Typeface::Ptr unpack (const FontData& data)
    {
        juce::MemoryInputStream packed (data.data, (size_t) data.size, false);
        char magic[4]{};

        if (packed.read (magic, 4) != 4 || std::memcmp (magic, "SPXF", 4) != 0)
            return nullptr;

        const auto style = packed.readString();
        // Only what follows the style is compressed, so the decompressor starts where readString
        // stopped.
        juce::GZIPDecompressorInputStream unzipped (packed);
        juce::BufferedInputStream in (unzipped, 32768);

        // Reads whose result is dropped must still be made, in this order, or all that follows is
        // read from the wrong place.
        const auto name = in.readString();
        in.readBool(); // bold and italic: the style above says more
        in.readBool();
        const auto ascent = in.readFloat();
        readCharacter (in); // the default character: the machine's fonts stand in instead

        auto face = std::make_unique<juce::CustomTypeface>();
        face->setCharacteristics (name, style, ascent, L' ');
        std::vector<juce::juce_wchar> characters;
        const auto numCharacters = in.readInt();

        // The isExhausted test ends the loop early when the stream holds fewer glyphs than its
        // count says.
        for (int i = 0; i < numCharacters && !in.isExhausted(); ++i)
        {
            const auto c = readCharacter (in);
            const auto width = in.readFloat();
            juce::Path outline;
            outline.loadPathFromStream (in);
            face->addGlyph (c, outline, width);
            characters.push_back (c);
        }

        const auto numKerningPairs = in.readInt();

        for (int i = 0; i < numKerningPairs && !in.isExhausted(); ++i)
        {
            // Each character has a statement of its own because C++ does not fix the order in
            // which call arguments are evaluated.
            const auto first = readCharacter (in);
            const auto second = readCharacter (in);
            face->addKerningPair (first, second, in.readFloat());
        }

        std::sort (characters.begin(), characters.end());
        return new FallbackTypeface (face.release(), std::move (characters));
    }
} // namespace

EmbeddedFaces::EmbeddedFaces() = default;
EmbeddedFaces::~EmbeddedFaces() = default;

juce::Typeface::Ptr EmbeddedFaces::get (Face face) const
{
    const auto index = static_cast<size_t> (face);
    // Threads asking for the same face at once wait here for the one unpacking it; other faces
    // have their own flags. A null result counts as done too and is not tried again.
    std::call_once (unpacked[index], [&]
                    { faces[index] = unpack (fontData (face)); });
    jassert (faces[index] != nullptr);
    return faces[index];
}

// Null means the name is not one of those known here, which lets getFaceFor go on to its own
// choices. Only the sans-serif and serif names heed the style: "Segoe UI" in "Bold Italic" gives
// robotoBold, while "DIN Medium" in bold stays robotoMedium.
juce::Typeface::Ptr EmbeddedFaces::findFaceFor (const juce::Font& font) const
{
    const auto name = font.getTypefaceName();
    const auto bold = font.getTypefaceStyle().containsIgnoreCase ("Bold");

    if (name == "Segoe UI" || name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName())
        return get (bold ? Face::robotoBold : Face::robotoRegular);

    if (name == "DIN Medium")
        return get (Face::robotoMedium);

    if (name == "Monaco" || name == juce::Font::getDefaultMonospacedFontName())
        return get (Face::dejaVuSansMono);

    return nullptr;
}

juce::Typeface::Ptr EmbeddedFaces::getFaceFor (const juce::Font& font) const
{
    if (auto face = findFaceFor (font))
        return face;

    if (font.getTypefaceName() == "FontAwesome")
        return get (Face::fontAwesome);

    // Unknown names end in Roboto, so no font goes without a choice of face.
    return get (font.getTypefaceStyle().containsIgnoreCase ("Bold") ? Face::robotoBold : Face::robotoRegular);
}

const void* EmbeddedFaces::getData (Face face) noexcept
{
    return fontData (face).data;
}

size_t EmbeddedFaces::getDataSize (Face face) noexcept
{
    return (size_t) fontData (face).size;
}
} // namespace sonaplex::platform
