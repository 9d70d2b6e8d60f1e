#include "ToolkitTestSupport.h"

#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/GenericDialog.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    const juce::String libraryDatabase ("/home/someone/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries/Amber Glass/Clustering_48000.db");

    // A text as the error display gives its dialog: the heading, then the message.
    juce::AttributedString errorText (const juce::String& message)
    {
        juce::AttributedString text;
        text.append ("ERROR\n\n", getSharedStandardFont (10.0f), juce::Colour (0xffe0e0e0));
        text.append (message + "\n", getSharedStandardFont (5.0f), juce::Colour (0xffa0a0a0));
        text.setJustification (juce::Justification::centred);
        return text;
    }

    // The laid-out lines as text (non-breaking spaces read as spaces), each with its width.
    struct LaidOutLine
    {
        juce::String text;
        float width;
    };

    std::vector<LaidOutLine> layOutLines (const juce::AttributedString& text, float width)
    {
        const auto fitted = DialogTextLayout::fitPaths (text, width);
        juce::TextLayout layout;
        layout.createLayout (fitted, width);

        std::vector<LaidOutLine> lines;

        for (const auto& line : layout)
        {
            const auto lineText = fitted.getText().substring (line.stringRange.getStart(), line.stringRange.getEnd());
            lines.push_back ({lineText.replaceCharacter ((juce::juce_wchar) 0xa0, ' ').trim(), line.getLineBoundsX().getLength()});
        }

        return lines;
    }

    // The paths the laid-out text shows in double quotes, in order, each with whether it stands
    // whole on one line and the width of that line.
    struct ShownPath
    {
        juce::String text;
        bool isOnOneLine;
        float lineWidth;
    };

    std::vector<ShownPath> shownPaths (const juce::AttributedString& text, float width)
    {
        const auto fitted = DialogTextLayout::fitPaths (text, width);
        juce::TextLayout layout;
        layout.createLayout (fitted, width);
        const auto all = fitted.getText();
        std::vector<ShownPath> shown;

        for (auto open = all.indexOfChar ('"'); open >= 0;)
        {
            const auto close = all.indexOfChar (open + 1, '"');

            if (close < 0)
                break;

            const auto inside = all.substring (open + 1, close);

            if (inside.containsChar ('/'))
                for (const auto& line : layout)
                    if (line.stringRange.contains (open + 1))
                        shown.push_back ({inside.replaceCharacter ((juce::juce_wchar) 0xa0, ' '), line.stringRange.contains (close - 1), line.getLineBoundsX().getLength()});

            open = all.indexOfChar (close + 1, '"');
        }

        return shown;
    }

    // Where a name stands in a path as a whole folder or as its last name (-1: nowhere).
    int indexOfName (const juce::String& path, const juce::String& name)
    {
        const auto inside = path.indexOf ("/" + name + "/");

        if (inside >= 0)
            return inside;

        return path.endsWith ("/" + name) ? path.length() - name.length() - 1 : -1;
    }

    // Whether a pixel carries the dialog's light text rather than its dark panel.
    bool isTextPixel (juce::Colour c)
    {
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) >= 0x70;
    }
} // namespace

TEST (DialogTextLayoutTest, ALongPathKeepsItsStartTheLibraryAndTheFileWithinTheWidth)
{
    const auto font = getSharedStandardFont (5.0f);
    const auto fullWidth = font.getStringWidthFloat (libraryDatabase);

    // Each width just holds the expected text: one more name at either end would not fit.
    const auto holding = [&] (const char* text)
    { return font.getStringWidthFloat (text) + 1.0f; };

    const struct
    {
        float maxWidth;
        juce::String expected;
    } cases[] = {
        {fullWidth + 1.0f, libraryDatabase},
        {holding ("/home/.../Sonaplex Libraries/Amber Glass/Clustering_48000.db"), "/home/.../Sonaplex Libraries/Amber Glass/Clustering_48000.db"},
        {holding ("/home/.../Amber Glass/Clustering_48000.db"), "/home/.../Amber Glass/Clustering_48000.db"},
        {holding (".../Amber Glass/Clustering_48000.db"), ".../Amber Glass/Clustering_48000.db"},
        // The library's name stays whole: the file's name gives first.
        {holding (".../Amber Glass/Cl...db"), ".../Amber Glass/Cl...db"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxWidth);
        const auto shortened = DialogTextLayout::shortenPath (libraryDatabase, font, c.maxWidth);
        EXPECT_LE (font.getStringWidthFloat (shortened), c.maxWidth) << shortened;
        EXPECT_EQ (shortened, c.expected);
    }

    // Too narrow even for the file's name: the name itself loses its middle.
    const auto name = DialogTextLayout::shortenPath (libraryDatabase, font, 60.0f);
    EXPECT_LE (font.getStringWidthFloat (name), 60.0f) << name;
    EXPECT_TRUE (name.startsWith ("C") && name.endsWith ("b") && name.contains (DialogTextLayout::ellipsis)) << name;

    // The spaces kept inside a path are drawn as spaces, not as a missing glyph's box.
    const juce::String noBreakSpace (juce::CharPointer_UTF8 ("\xc2\xa0"));
    EXPECT_NEAR (font.getStringWidthFloat (noBreakSpace), font.getStringWidthFloat (" "), 0.5f);
    juce::Image blank (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (blank);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawSingleLineText (noBreakSpace + noBreakSpace, 5, 30);
    }

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (blank.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // Folders keep their closing separator; a home path its "~".
    EXPECT_EQ (DialogTextLayout::shortenPath ("~/a/b", font, 1000.0f), "~/a/b");
    const auto folder = DialogTextLayout::shortenPath ("~/.local/share/Vantric/Sonaplex Pro/Documentation/Manual/", font, 250.0f);
    EXPECT_TRUE (folder.startsWith ("~/...") && folder.endsWith ("/Manual/")) << folder;
}

TEST (DialogTextLayoutTest, EveryPathIsLaidOutWholeOnOneLineAndEveryLineFits)
{
    const struct
    {
        const char* what;
        juce::String message;
        juce::String before, after;
        juce::String kept, end; // a name kept whole on the path's line (its library's), and the end of the path
    } cases[] = {
        {"quoted", "(302) The analysis data \"" + libraryDatabase + "\" could not be read (disk I/O error).", "\"", "\"", "/Amber Glass/", "db"},
        {"bare, at the end of a sentence", "Could not write " + libraryDatabase + ". Nothing was changed.", "", ".", "/Amber Glass/", "db"},
        {"on a line of its own", "The standalone corpusmaker was not found in the default directory:\n/home/someone/a folder with a long name/for installing programs/bin/\n\nPlease re-install it", "", "", "/", "/bin/"},
    };

    for (const auto width : {400.0f, 250.0f})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            SCOPED_TRACE (width);
            const auto lines = layOutLines (errorText (c.message), width);

            int pathLines = 0;

            for (const auto& line : lines)
            {
                EXPECT_LE (line.width, width) << line.text;

                // The path's line: the start of the path, its library and the end of its last
                // name, on the line and inside the width.
                if (line.text.startsWith (c.before + "/home/") || line.text.startsWith (c.before + "..."))
                {
                    ++pathLines;
                    EXPECT_TRUE (line.text.contains (c.kept) && line.text.contains (c.end + c.after)) << line.text;
                }
            }

            EXPECT_EQ (pathLines, 1);
        }
    }

    // Text without paths is laid out exactly as given.
    const auto plain = errorText ("A library and/or its sounds could not be found. 44100 / 48000 Hz.");
    EXPECT_EQ (DialogTextLayout::fitPaths (plain, 200.0f).getText(), plain.getText());
}

TEST (DialogTextLayoutTest, TheErrorDialogDrawsALongPathFromItsStartToItsFileInsideTheText)
{
    GenericDialog dialog;
    dialog.addButton ("Ok");
    dialog.setSize (700, 605);
    const auto text = errorText ("(302) The analysis data \"" + libraryDatabase + "\" could not be read.");
    dialog.setAttributedMessage (text);
    const auto image = paintToImage (dialog);

    // The path's line as the dialog's text component lays it out, in the dialog's coordinates.
    const auto area = dialog.getTextComponent().getBounds().toFloat();
    const auto fitted = DialogTextLayout::fitPaths (dialog.getTextComponent().getText(), area.getWidth());
    juce::TextLayout layout;
    layout.createLayout (fitted, area.getWidth());
    const auto origin = juce::Justification (juce::Justification::centred).appliedToRectangle (juce::Rectangle<float> (area.getWidth(), layout.getHeight()), area).getPosition();
    const auto pathStart = fitted.getText().indexOf ("/home/");
    ASSERT_GE (pathStart, 0);

    const juce::TextLayout::Line* pathLine = nullptr;

    for (const auto& line : layout)
        if (line.stringRange.contains (pathStart))
            pathLine = &line;

    ASSERT_NE (pathLine, nullptr);
    const auto top = (int) (origin.y + pathLine->lineOrigin.y - pathLine->ascent);
    const auto bottom = (int) (origin.y + pathLine->lineOrigin.y + pathLine->descent);

    // The text in that band: it starts and ends inside the text component, so neither end of
    // the path is cut off, and it spans most of the width.
    auto left = image.getWidth(), right = -1;

    for (int y = juce::jmax (0, top); y < juce::jmin (image.getHeight(), bottom); ++y)
    {
        for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
        {
            if (isTextPixel (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        }
    }

    ASSERT_GE (right, 0) << "nothing drawn on the path's line";
    EXPECT_GT (left, (int) area.getX()) << "the path runs past the text's left edge";
    EXPECT_LT (right, (int) area.getRight() - 1) << "the path runs past the text's right edge";
    EXPECT_GT (right - left, (int) (area.getWidth() * 0.6f));
}

TEST (DialogTextLayoutTest, AShortenedPathKeepsItsLibraryWholeAndTwoPathsStayApart)
{
    const juce::String libraries ("/home/someone/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries");
    const juce::String deepLibraries ("/srv/studio/shared/audio/teams/sound design/archive/2023/Vantric/Sonaplex/Library/Sonaplex Libraries");
    const juce::String database ("/Clustering/48000/Clustered_48000_256.db");

    const struct
    {
        const char* what;
        juce::StringArray paths;
        juce::StringArray libraries; // the library each path is about ("" when none)
    } cases[] = {
        {"a deep libraries root", {deepLibraries + "/Amber Glass" + database}, {"Amber Glass"}},
        {"a long library name", {libraries + "/Glass Bells And Metal Bowls" + database}, {"Glass Bells And Metal Bowls"}},
        {"two paths differing only deep inside", {libraries + "/Amber Glass" + database, libraries + "/Amber Glass/Clustering/44100/Clustered_48000_256.db"}, {"Amber Glass", "Amber Glass"}},
        {"a library beside the libraries folder, and that folder", {"/home/someone/.local/share/Vantric/Sonaplex/Library/Kept Elsewhere", libraries}, {"", ""}},
        {"a database and its library's folder", {libraries + "/Amber Glass" + database, libraries + "/Amber Glass"}, {"Amber Glass", "Amber Glass"}},
    };

    for (const auto width : {560.0f, 320.0f})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            SCOPED_TRACE (width);
            const auto shown = shownPaths (errorText ("The library could not be loaded: \"" + c.paths.joinIntoString ("\" and \"") + "\" were named."), width);
            ASSERT_EQ (shown.size(), (size_t) c.paths.size());

            for (size_t i = 0; i < shown.size(); ++i)
            {
                const auto& path = shown[i];
                EXPECT_TRUE (path.isOnOneLine) << path.text;
                EXPECT_LE (path.lineWidth, width) << path.text;
                EXPECT_TRUE (path.text.contains (DialogTextLayout::ellipsis)) << "not shortened: " << path.text;

                if (c.libraries[(int) i].isNotEmpty())
                {
                    EXPECT_GE (indexOfName (path.text, c.libraries[(int) i]), 0) << "the library's name is not whole in " << path.text;
                }
            }

            if (shown.size() < 2)
                continue;

            // Both show the names where they part after a common start shortened alike; a path
            // that ends where the other goes on is the other's shown start.
            juce::StringArray first, second;
            first.addTokens (c.paths[0].substring (1), "/", {});
            second.addTokens (c.paths[1].substring (1), "/", {});
            int common = 0;

            while (common < first.size() && common < second.size() && first[common] == second[common])
                ++common;

            EXPECT_NE (shown[0].text, shown[1].text);

            if (common == second.size())
            {
                EXPECT_TRUE (shown[0].text.startsWith (shown[1].text + "/")) << shown[0].text << "\n"
                                                                             << shown[1].text;
            }
            else
            {
                const auto firstParts = indexOfName (shown[0].text, first[common]), secondParts = indexOfName (shown[1].text, second[common]);
                ASSERT_GE (firstParts, 0) << shown[0].text;
                ASSERT_GE (secondParts, 0) << shown[1].text;
                EXPECT_EQ (shown[0].text.substring (0, firstParts), shown[1].text.substring (0, secondParts)) << shown[0].text << "\n"
                                                                                                              << shown[1].text;
            }
        }
    }
}
} // namespace vesk::test
