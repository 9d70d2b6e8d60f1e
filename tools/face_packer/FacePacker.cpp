// Packs font files into typeface streams the programs load as they stand, written as a C++
// source and its header. JUCE builds every face it is handed through FreeType's font list, which
// first walks the user's font folders (a stalled home holds whoever draws the first text); a
// packed face never meets that list. The outlines, advances and kerning are JUCE's own, taken
// from its FreeType face here.

#include <juce_graphics/juce_graphics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iostream>
#include <vector>

namespace
{
// Every character the file maps, in the character map JUCE selects.
std::vector<juce::juce_wchar> mappedCharacters (const juce::MemoryBlock& fontFile)
{
    std::vector<juce::juce_wchar> characters;
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return characters;

    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontFile.getData()), (FT_Long) fontFile.getSize(), 0, &face) == 0)
    {
        if (FT_Select_Charmap (face, ft_encoding_unicode) != 0 && face->num_charmaps > 0)
            FT_Set_Charmap (face, face->charmaps[0]);

        FT_UInt glyphIndex = 0;

        for (auto code = FT_Get_First_Char (face, &glyphIndex); glyphIndex != 0; code = FT_Get_Next_Char (face, code, &glyphIndex))
            characters.push_back ((juce::juce_wchar) code);

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return characters;
}

// The stream: "SPXF", the face's style (the typeface stream keeps only bold and italic), then
// the typeface stream itself. Empty when the file holds no face JUCE can read.
juce::MemoryBlock pack (const juce::File& fontFile)
{
    juce::MemoryBlock data;

    if (! fontFile.loadFileAsData (data))
    {
        std::cerr << "Cannot read " << fontFile.getFullPathName() << "\n";
        return {};
    }

    const auto characters = mappedCharacters (data);
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    auto* custom = dynamic_cast<juce::CustomTypeface*> (face.get());

    if (characters.empty() || custom == nullptr)
    {
        std::cerr << fontFile.getFullPathName() << " holds no face JUCE can read\n";
        return {};
    }

    // A face loads a character's outline, advance and kerning when text first asks for it.
    for (const auto c : characters)
        face->getStringWidth (juce::String::charToString (c));

    juce::MemoryOutputStream packed;
    packed.write ("SPXF", 4);
    packed.writeString (face->getStyle());
    custom->writeToStream (packed);
    return packed.getMemoryBlock();
}

// "Roboto-Regular.ttf" is RobotoRegular_face.
juce::String symbolFor (const juce::File& fontFile)
{
    return fontFile.getFileNameWithoutExtension().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") + "_face";
}

int write (const juce::File& header, const juce::File& source, const juce::Array<juce::File>& fontFiles)
{
    juce::MemoryOutputStream h, cpp;
    h << "// Written by sonaplex_face_packer from Debian's font files.\n#pragma once\n\nnamespace SonaplexFonts\n{\n";
    cpp << "// Written by sonaplex_face_packer from Debian's font files.\n#include \"" << header.getFileName() << "\"\n\nnamespace SonaplexFonts\n{\n";

    for (const auto& fontFile : fontFiles)
    {
        const auto packed = pack (fontFile);

        if (packed.isEmpty())
            return 1;

        const auto symbol = symbolFor (fontFile);
        h << "extern const char* const " << symbol << ";\nconstexpr int " << symbol << "Size = " << (int) packed.getSize() << ";\n";
        cpp << "static const unsigned char " << symbol << "Bytes[] = {";

        for (size_t i = 0; i < packed.getSize(); ++i)
            cpp << (i % 32 == 0 ? "\n" : "") << (int) static_cast<const unsigned char*> (packed.getData())[i] << ",";

        cpp << "};\nconst char* const " << symbol << " = reinterpret_cast<const char*> (" << symbol << "Bytes);\n\n";
    }

    h << "} // namespace SonaplexFonts\n";
    cpp << "} // namespace SonaplexFonts\n";

    for (const auto& [file, text] : {std::pair {header, &h}, std::pair {source, &cpp}})
        if (! file.replaceWithData (text->getData(), text->getDataSize()))
        {
            std::cerr << "Cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 4)
    {
        std::cerr << "usage: sonaplex_face_packer HEADER SOURCE FONT_FILE...\n";
        return 2;
    }

    const auto argument = [&] (int i) { return juce::File (juce::String (juce::CharPointer_UTF8 (argv[i]))); };
    juce::Array<juce::File> fontFiles;

    for (int i = 3; i < argc; ++i)
        fontFiles.add (argument (i));

    const auto result = write (argument (1), argument (2), fontFiles);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
