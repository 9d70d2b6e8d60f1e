#include "EmbeddedFaces.h"

#include <SonaplexFonts.h>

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
                return {SonaplexFonts::RobotoRegular_ttf, SonaplexFonts::RobotoRegular_ttfSize};
            case Face::robotoMedium:
                return {SonaplexFonts::RobotoMedium_ttf, SonaplexFonts::RobotoMedium_ttfSize};
            case Face::robotoBold:
                return {SonaplexFonts::RobotoBold_ttf, SonaplexFonts::RobotoBold_ttfSize};
            case Face::dejaVuSansMono:
                return {SonaplexFonts::DejaVuSansMono_ttf, SonaplexFonts::DejaVuSansMono_ttfSize};
            case Face::fontAwesome:
                break;
        }

        return {SonaplexFonts::fontawesomewebfont_ttf, SonaplexFonts::fontawesomewebfont_ttfSize};
    }
} // namespace

EmbeddedFaces::EmbeddedFaces()
{
    for (size_t i = 0; i < faces.size(); ++i)
    {
        const auto data = fontData (static_cast<Face> (i));
        faces[i] = juce::Typeface::createSystemTypefaceFor (data.data, (size_t) data.size);
    }
}

EmbeddedFaces::~EmbeddedFaces() = default;

juce::Typeface::Ptr EmbeddedFaces::get (Face face) const
{
    return faces[static_cast<size_t> (face)];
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

const void* EmbeddedFaces::getData (Face face) noexcept
{
    return fontData (face).data;
}

size_t EmbeddedFaces::getDataSize (Face face) noexcept
{
    return (size_t) fontData (face).size;
}
} // namespace sonaplex::platform
