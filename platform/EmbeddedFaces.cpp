#include "EmbeddedFaces.h"

#include <SonaplexFonts.h>

#include <cstring>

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
            case Face::fontAwesome:
                break;
        }

        return {SonaplexFonts::fontawesomewebfont_face, SonaplexFonts::fontawesomewebfont_faceSize};
    }

    // The packer writes "SPXF", the face's style (the typeface stream keeps only bold and
    // italic), then the stream.
    juce::Typeface::Ptr unpack (const FontData& data)
    {
        juce::MemoryInputStream in (data.data, (size_t) data.size, false);
        char magic[4] {};

        if (in.read (magic, 4) != 4 || std::memcmp (magic, "SPXF", 4) != 0)
            return nullptr;

        const auto style = in.readString();
        auto face = std::make_unique<juce::CustomTypeface> (in);
        face->setCharacteristics (face->getName(), style, face->getAscent(), L' ');
        return face.release();
    }
} // namespace

EmbeddedFaces::EmbeddedFaces() = default;
EmbeddedFaces::~EmbeddedFaces() = default;

juce::Typeface::Ptr EmbeddedFaces::get (Face face) const
{
    const auto index = static_cast<size_t> (face);
    std::call_once (unpacked[index], [&] { faces[index] = unpack (fontData (face)); });
    jassert (faces[index] != nullptr);
    return faces[index];
}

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
