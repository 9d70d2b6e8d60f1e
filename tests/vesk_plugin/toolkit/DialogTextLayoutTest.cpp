/*
 * Checks how long file paths inside a dialog's message are shortened and broken over lines. The
 * tests start at single paths and names, go on to whole messages laid out at a given width, and
 * end with the pixels of a painted dialog. The helpers at the top build the folders and messages,
 * then lay the fitted text out again so that character positions in it can be matched with
 * laid-out lines. A test that reads pixels has to repeat the dialog's own fitting and centring
 * with the same text, width and folders, or it would look in the wrong place.
 */
#include "ToolkitTestSupport.h"

#include <TestEnvironment.h>

#include <vesk_plugin/toolkit/DialogPathShortening.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/GenericDialog.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::test
{
namespace
{
    const juce::String someonesHome ("/home/someone");
    const juce::String longHome ("/home/a.long.name.the.directory.service.gave.this.user");
    const juce::String librariesBelowHome ("/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries");
    const juce::String sessionBelowHome ("/.config/Vantric/Sonaplex Pro");
    const juce::String libraryDatabase (someonesHome + librariesBelowHome + "/Amber Glass/Clustering_48000.db");
    // Begins with a separator, so it is appended directly to a library's folder; libraryDatabase
    // is a complete path with a different, shorter tail.
    const juce::String database ("/Clustering/48000/Clustered_48000_256.db");

    // The folders a program hands in: its libraries folder and its session's folder, in a home.
    DialogPathFolders programFolders (const juce::String& home)
    {
        DialogPathFolders folders;
        // Names the parent of the library folders, so the name kept whole is the one directly
        // below it, such as "Amber Glass". The session's folder goes into keepWhole instead,
        // because there the folder's own names have to stay readable.
        folders.keepFolderBelow.add (juce::File (home + librariesBelowHome));
        folders.keepWhole.add (juce::File (home + sessionBelowHome));
        folders.home = juce::File (home);
        return folders;
    }

    // A text as the error display gives its dialog: the heading, then the message.
    juce::AttributedString errorText (const juce::String& message)
    {
        juce::AttributedString text;
        text.append ("ERROR\n\n", getSharedStandardFont (10.0f), juce::Colour (0xffe0e0e0));
        // The message uses the same font as the tests that call shortenPath and cutName directly,
        // so widths measured there are comparable with the ones laid out here.
        text.append (message + "\n", getSharedStandardFont (5.0f), juce::Colour (0xffa0a0a0));
        text.setJustification (juce::Justification::centred);
        return text;
    }

    juce::String readable (const juce::String& s)
    {
        // One character replaces one character, so the length stays the same and positions found
        // in the fitted text remain valid in the readable copy.
        return s.replaceCharacter ((juce::juce_wchar) 0xa0, ' ');
    }

    // The laid-out lines as text (non-breaking spaces read as spaces), each with its width.
    struct LaidOutLine
    {
        juce::String text;
        float width;
    };

    std::vector<LaidOutLine> layOutLines (const juce::AttributedString& fitted, float width)
    {
        juce::TextLayout layout;
        layout.createLayout (fitted, width);
        std::vector<LaidOutLine> lines;

        // The string range indexes the fitted text. Trimming removes the line's closing newline or
        // space from the text alone; the width is still the one the layout reports.
        for (const auto& line : layout)
            lines.push_back ({readable (fitted.getText().substring (line.stringRange.getStart(), line.stringRange.getEnd())).trim(), line.getLineBoundsX().getLength()});

        return lines;
    }

    // A path as a laid-out text shows it: its lines, and what is wrong with how they are laid out
    // (a line wider than the width, a path line split over two laid-out lines, a break that does
    // not follow a separator).
    struct ShownPath
    {
        juce::StringArray lines;
        juce::StringArray problems;

        juce::String text() const { return lines.joinIntoString (""); }
    };

    // The path occupies start up to but not including end in the fitted text. Line breaks put in
    // by the fitting are newlines inside that range, so splitting there gives the intended path
    // lines, which are then compared with the lines the layout really made.
    ShownPath showPath (const juce::AttributedString& fitted, float width, int start, int end)
    {
        ShownPath shown;
        const auto all = fitted.getText();
        shown.lines.addTokens (readable (all.substring (start, end)), "\n", {});
        juce::TextLayout layout;
        layout.createLayout (fitted, width);

        // Looks at the whole text and not just the path, so an overlong line elsewhere in the
        // message is reported as well.
        for (const auto& line : layout)
            if (line.getLineBoundsX().getLength() > width)
                shown.problems.add ("a line is " + juce::String (line.getLineBoundsX().getLength()) + " wide");

        // Position in the fitted text where the current path line begins. It advances in step with
        // the split lines, which works because making them readable did not change their lengths.
        auto from = start;

        for (const auto& pathLine : shown.lines)
        {
            const auto to = from + pathLine.length();
            auto isOnOneLine = false;

            // The laid-out line that holds the first character must also reach the end of the path
            // line. If the layout wrapped in the middle, the range would end before "to" and no
            // line would qualify.
            for (const auto& line : layout)
                isOnOneLine = isOnOneLine || (line.stringRange.contains (from) && line.stringRange.getEnd() >= to);

            if (!isOnOneLine)
                shown.problems.add ("not on one laid-out line: " + pathLine);

            // The last path line ends exactly at "end" and is exempt, since a path may finish with
            // a file name.
            if (to < end && !pathLine.endsWithChar ('/'))
                shown.problems.add ("broken after something else than a separator: " + pathLine);

            // Steps over the newline that separated the two path lines, which belongs to neither.
            from = to + 1;
        }

        return shown;
    }

    // The paths a laid-out text shows in double quotes, in order.
    std::vector<ShownPath> quotedPaths (const juce::AttributedString& text, float width, const DialogPathFolders& folders)
    {
        // Fits the text here, so callers pass the original message. Passing one that was already
        // fitted would shorten it twice.
        const auto fitted = DialogTextLayout::fitPaths (text, width, folders);
        const auto all = fitted.getText();
        std::vector<ShownPath> shown;

        // Quotes are taken in pairs from left to right, with the search resuming after each
        // closing one. A quote without a partner ends the search.
        for (auto open = all.indexOfChar ('"'); open >= 0;)
        {
            const auto close = all.indexOfChar (open + 1, '"');

            if (close < 0)
                break;

            // Quoted text without a separator is a plain name, such as the library's name in an
            // error message, and is left out. The results therefore line up with the paths in the
            // message, not with its quotes.
            if (all.substring (open + 1, close).containsChar ('/'))
                shown.push_back (showPath (fitted, width, open + 1, close));

            open = all.indexOfChar (close + 1, '"');
        }

        return shown;
    }

    // Where a name stands in a shown path as a whole folder or as its last name (-1: nowhere).
    int indexOfName (const juce::String& path, const juce::String& name)
    {
        // The separators on both sides make this a match on whole names: a cut name, or one that
        // is merely part of a longer name, is not found. The result is the position of the
        // separator before the name.
        const auto inside = path.indexOf ("/" + name + "/");

        if (inside >= 0)
            return inside;

        // A name at the very end has no separator after it. In "~/.../Amber Glass", 17 characters
        // long with an 11-character name, the result is 17 - 11 - 1 = 5, the last separator.
        return path.endsWith ("/" + name) ? path.length() - name.length() - 1 : -1;
    }

    // Whether a pixel carries the dialog's light text rather than its dark panel.
    bool isTextPixel (juce::Colour c)
    {
        // The brightest channel decides. The message's grey is 0xa0 and the heading's 0xe0, so a
        // threshold of 0x70 also accepts many of the softened pixels at the edges of letters.
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) >= 0x70;
    }

    // Keeps a picture of what the test saw, for a reader of its run: the folder the test run
    // writes to, else the test home.
    void keepPicture (const juce::Image& image, const juce::String& name)
    {
        const auto* tmp = std::getenv ("SONAPLEX_TEST_TMP");
        const auto folder = (tmp != nullptr ? juce::File (tmp) : sonaplex::test::getTestHome()).getChildFile ("dialog-text-pictures");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        // A file output stream appends to a file that exists, so a picture left from an earlier
        // run has to go first or the new data would land behind the old.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // The stream is tested before the encoder uses it, and a failure of either is reported
        // with the path without ending the test.
        EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << file.getFullPathName();
    }
} // namespace

TEST (DialogTextLayoutTest, AShortenedPathKeepsItsFileNameAndTheFoldersItsCallerNamesWholeGoingOnToAnotherLineRatherThanCutThem)
{
    const auto font = getSharedStandardFont (5.0f);
    const auto inHome = programFolders (someonesHome);
    const auto inLongHome = programFolders (longHome);
    const DialogPathFolders none;
    // Keeps the folders of the long home but declares a different home, so the path lies outside
    // the home and has to be shortened without the help of "~".
    auto inAnothersHome = inLongHome;
    inAnothersHome.home = juce::File (someonesHome);
    const juce::String libraries (someonesHome + librariesBelowHome);
    const juce::String longName ("Glass Bells And Metal Bowls");
    const juce::String tooLongForALine ("Glass Bells And Metal Bowls From The Old Monastery");
    // One unit more than the measured width, so that a text asked to fit its own width is not
    // rejected over a rounding difference.
    const auto wide = [&] (const juce::String& s)
    { return font.getStringWidthFloat (s) + 1.0f; };

    const struct
    {
        const char* what;
        juce::String path;
        // A reference, so the folder sets have to be declared before the table and outlive it.
        const DialogPathFolders& folders;
        float width;
        juce::StringArray expected; // the lines; empty: only what every case must be
        juce::StringArray whole;    // names that must stand whole in it
    } cases[] = {
        {"a path that fits", libraryDatabase, inHome, wide (libraryDatabase), {libraryDatabase}, {}},
        {"a library", libraries + "/Amber Glass" + database, inHome, 400.0f, {"~/.../Amber Glass/.../Clustered_48000_256.db"}, {}},
        {"a long library name", libraries + "/" + longName + database, inHome, 400.0f, {"~/.local/share/.../" + longName + "/", "Clustering/48000/Clustered_48000_256.db"}, {}},
        {"a long library name, narrow", libraries + "/" + longName + database, inHome, 250.0f, {}, {longName, "Clustered_48000_256.db"}},
        {"a library name wider than a line", libraries + "/" + tooLongForALine + database, inHome, 400.0f, {}, {"Clustered_48000_256.db"}},
        {"a file name wider than a line", libraries + "/Amber Glass" + database, inHome, wide ("C...48000_256.db"), {}, {"Amber Glass"}},
        {"the folder of a notice", someonesHome + sessionBelowHome + "/Sonaplex Pro.settings.unreadable", inHome, 400.0f, {"~/.config/Vantric/Sonaplex Pro/", "Sonaplex Pro.settings.unreadable"}, {}},
        {"the folder of a notice in a long home", longHome + sessionBelowHome + "/Sonaplex Pro.settings.unreadable", inLongHome, 400.0f, {"~/.config/Vantric/Sonaplex Pro/", "Sonaplex Pro.settings.unreadable"}, {}},
        {"a library in a long home", longHome + librariesBelowHome + "/" + longName + database, inLongHome, 400.0f, {}, {longName, "Clustered_48000_256.db"}},
        {"a library in another's long home", longHome + librariesBelowHome + "/" + longName + database, inAnothersHome, 400.0f, {}, {longName, "Clustered_48000_256.db"}},
        {"folders nobody named", libraries + "/" + longName + database, none, 400.0f, {"/home/.../48000/Clustered_48000_256.db"}, {}},
        {"a folder, from home", "~/.local/share/Vantric/Sonaplex Pro/Documentation/Manual/", none, 250.0f, {"~/.../Documentation/Manual/"}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SCOPED_TRACE (c.width);
        const auto lines = DialogTextLayout::shortenPath (c.path, font, c.width, c.folders);
        // Each line but the last keeps its closing separator, so joining with nothing in between
        // gives one continuous path in which names can be looked up.
        const auto shown = lines.joinIntoString ("");

        if (!c.expected.isEmpty())
        {
            // Joining with a visible mark makes the comparison cover where the lines break as well
            // as what they say.
            EXPECT_EQ (lines.joinIntoString (" | "), c.expected.joinIntoString (" | "));
        }

        for (int i = 0; i < lines.size(); ++i)
        {
            EXPECT_LE (font.getStringWidthFloat (lines[i]), c.width) << lines[i];
            // A line that is followed by another must end in a separator, so no name is divided
            // between two lines.
            EXPECT_TRUE (i + 1 == lines.size() || lines[i].endsWithChar ('/')) << lines[i];
        }

        for (const auto& name : c.whole)
            EXPECT_GE (indexOfName (shown, name), 0) << name << " is not whole in " << lines.joinIntoString (" | ");

        // The last name stands whole, or cut in one place with its digits kept.
        const auto last = c.path.trimCharactersAtEnd ("/").fromLastOccurrenceOf ("/", false, false);
        // The closing separator is trimmed first, so for a folder such as
        // ".../Documentation/Manual/" the last name is "Manual" and not an empty string. Taking
        // the last line alone also requires that the name was not moved to an earlier one.
        const auto shownLast = lines[lines.size() - 1].trimCharactersAtEnd ("/").fromLastOccurrenceOf ("/", false, false);

        if (shownLast != last)
        {
            EXPECT_TRUE (shownLast.contains (DialogTextLayout::ellipsis)) << shownLast;
            // Both ends of a cut name must survive, at least one character of each, so the gap
            // stands in the middle.
            EXPECT_TRUE (shownLast.startsWith (last.substring (0, 1)) && shownLast.endsWith (last.getLastCharacters (1))) << shownLast;
            // Compares the digits in order: "C...48000_256.db" and "Clustered_48000_256.db" both
            // give 48000256. A name made of digits alone has nothing else to give up, so it is
            // excused.
            EXPECT_TRUE (last.containsOnly ("0123456789") || shownLast.retainCharacters ("0123456789") == last.retainCharacters ("0123456789")) << shownLast;
        }
    }

    // Too long for a line, the library's name loses its middle, not its ends.
    const auto cut = DialogTextLayout::shortenPath (libraries + "/" + tooLongForALine + database, font, 400.0f, inHome);
    // Stops here if the number of lines differs, because the next check reads the second line as
    // the library's own line.
    ASSERT_EQ (cut.size(), 3) << cut.joinIntoString (" | ");
    EXPECT_TRUE (cut[1].startsWith ("Glass Bells") && cut[1].endsWith ("Old Monastery/") && cut[1].contains (DialogTextLayout::ellipsis)) << cut[1];
}

TEST (DialogTextLayoutTest, ANameIsCutInOnePlaceKeepingItsDigitsWhileAnythingElseCanGive)
{
    const auto font = getSharedStandardFont (5.0f);
    // Half a unit of slack, less than the whole unit one case takes off again. That case ends up
    // 0.5 narrower than the full name and so forces a cut by the smallest margin.
    const auto wide = [&] (const juce::String& s)
    { return font.getStringWidthFloat (s) + 0.5f; };
    const juce::String database ("Clustered_48000_256.db");

    const struct
    {
        juce::String name;
        float width;
        // False means that digits have to be lost, not that they may be: the check below compares
        // for equality with this value in both directions.
        bool keepsDigits;
        juce::String expected; // "" where only the rules above decide
    } cases[] = {
        {database, wide (database), true, database},
        {database, wide (database) - 1.0f, true, ""},
        {database, wide ("Clu..._48000_256.db"), true, ""},
        {database, wide ("C...48000_256.db"), true, "C...48000_256.db"},
        {database, wide ("...48000_256.db"), true, "...48000_256.db"},
        {"Sonaplex Pro.settings (12).unreadable", wide ("Sonaplex Pro.settings (12)...able"), true, ""},
        {"Glass Bells And Metal Bowls", wide ("Glass B...l Bowls"), true, ""},
        // Not even the digits fit: the middle goes, whatever it holds.
        {database, wide ("Clu...6.db"), false, ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + " in " + juce::String (c.width));
        const auto cut = DialogPathShortening::cutName (c.name, font, c.width);
        EXPECT_LE (font.getStringWidthFloat (cut), c.width) << cut;

        if (c.expected.isNotEmpty())
        {
            EXPECT_EQ (cut, c.expected);
        }

        // A name that fits comes back unchanged and has no gap, so the checks on the gap would
        // fail for it.
        if (cut == c.name)
            continue;

        // One gap, what stands beside it as in the name, and the name's digits all kept.
        const auto gap = cut.indexOf (DialogTextLayout::ellipsis);
        ASSERT_GE (gap, 0) << cut;
        // In "C...48000_256.db" the gap is at 1, so "before" is "C" and "after" starts at 1 + 3 =
        // 4 with "48000_256.db". "before" may be empty, as in "...48000_256.db", and still counts
        // as a start of the name.
        const auto before = cut.substring (0, gap), after = cut.substring (gap + DialogTextLayout::ellipsis.length());
        EXPECT_TRUE (c.name.startsWith (before) && c.name.endsWith (after)) << cut;
        EXPECT_EQ (cut.retainCharacters ("0123456789") == c.name.retainCharacters ("0123456789"), c.keepsDigits) << cut;
        // More than three characters of the name have to remain beside the gap, so a result that
        // is little more than dots does not pass.
        EXPECT_GT (cut.length(), DialogTextLayout::ellipsis.length() + 3) << cut;
    }
}

TEST (DialogTextLayoutTest, EveryLineFitsAndAPathGoesOnToTheNextLineOnlyAfterASeparator)
{
    const auto folders = programFolders (someonesHome);
    const auto inLongHome = programFolders (longHome);

    const struct
    {
        const char* what;
        juce::String message;
        // The surrounding words locate the path after fitting, when its own text and length have
        // changed. They have to occur in the message first at the path's edges.
        juce::String before, after; // what stands around the path in the message
        juce::StringArray whole;    // names the path must show whole
        const DialogPathFolders& folders;
    } cases[] = {
        {"quoted", "(302) The analysis data \"" + libraryDatabase + "\" could not be read (disk I/O error).", "data \"", "\" could", {"Amber Glass", "Clustering_48000.db"}, folders},
        {"bare, at the end of a sentence", "Could not write " + libraryDatabase + ". Nothing was changed.", "write ", ". Nothing", {"Amber Glass", "Clustering_48000.db"}, folders},
        {"on a line of its own", "The standalone corpusmaker was not found in the default directory:\n/home/someone/a folder with a long name/for installing programs/bin/\n\nPlease re-install it", "directory:\n", "\n\nPlease", {"bin"}, folders},
        {"in a long home", "(302) The analysis data \"" + longHome + librariesBelowHome + "/Glass Bells And Metal Bowls" + database + "\" could not be read.", "data \"", "\" could", {"Glass Bells And Metal Bowls", "Clustered_48000_256.db"}, inLongHome},
    };

    for (const auto width : {400.0f, 250.0f})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            SCOPED_TRACE (width);
            const auto fitted = DialogTextLayout::fitPaths (errorText (c.message), width, c.folders);
            const auto all = fitted.getText();
            // Searches the fitted text. If "before" is not found, indexOf gives -1 and start
            // becomes one less than the length of "before", which is exactly the value the first
            // assertion rejects.
            const auto start = all.indexOf (c.before) + c.before.length();
            const auto end = all.indexOf (start, c.after);
            ASSERT_GT (start, c.before.length() - 1);
            // Catches a missing "after", where end is -1, as well as a path that has become empty.
            ASSERT_GT (end, start);
            const auto path = showPath (fitted, width, start, end);
            EXPECT_TRUE (path.problems.isEmpty()) << path.problems.joinIntoString ("\n");

            for (const auto& name : c.whole)
                EXPECT_GE (indexOfName (path.text(), name), 0) << name << " is not whole in " << path.lines.joinIntoString (" | ");

            // Covers the heading and the words around the path too: fitting the path must not push
            // the rest of the message past the width.
            for (const auto& line : layOutLines (fitted, width))
                EXPECT_LE (line.width, width) << line.text;
        }
    }

    // Text without paths is laid out exactly as given.
    const auto plain = errorText ("A library and/or its sounds could not be found. 44100 / 48000 Hz.");
    // The slashes in "and/or" and "44100 / 48000" must not be taken for paths, even at a width
    // narrow enough to make the text wrap.
    EXPECT_EQ (DialogTextLayout::fitPaths (plain, 200.0f, folders).getText(), plain.getText());
}

TEST (DialogTextLayoutTest, TheErrorDialogDrawsALongPathFromItsStartToItsFileInsideTheText)
{
    GenericDialog dialog;
    dialog.addButton ("Ok");
    dialog.setSize (700, 605);
    // Folders given to the component are read back from it further down, so the layout repeated by
    // the test uses the same ones.
    dialog.getTextComponent().setPathFolders (programFolders (someonesHome));
    const auto text = errorText ("(302) The analysis data \"" + libraryDatabase + "\" could not be read.");
    dialog.setAttributedMessage (text);
    const auto image = paintToImage (dialog);

    // The path's line as the dialog's text component lays it out, in the dialog's coordinates.
    const auto area = dialog.getTextComponent().getBounds().toFloat();
    // Starts again from the component's own text, width and folders, so the line positions
    // computed here can stand for the drawn ones.
    const auto fitted = DialogTextLayout::fitPaths (dialog.getTextComponent().getText(), area.getWidth(), dialog.getTextComponent().getPathFolders());
    juce::TextLayout layout;
    layout.createLayout (fitted, area.getWidth());
    // The block of lines takes the full width and the height of the layout and is centred in the
    // area. Its top left corner is what turns positions within the layout into positions in the
    // picture.
    const auto origin = juce::Justification (juce::Justification::centred).appliedToRectangle (juce::Rectangle<float> (area.getWidth(), layout.getHeight()), area).getPosition();
    // The path lies in the declared home, so its shown form has to start with "~/"; that start is
    // used to find its line.
    const auto pathStart = fitted.getText().indexOf ("~/");
    ASSERT_GE (pathStart, 0) << fitted.getText();

    const juce::TextLayout::Line* pathLine = nullptr;

    // The pointer refers to a line owned by the layout, so the layout has to stay alive and
    // unchanged until the last use.
    for (const auto& line : layout)
        if (line.stringRange.contains (pathStart))
            pathLine = &line;

    ASSERT_NE (pathLine, nullptr);
    // A line's origin is on its baseline: the ascent reaches up from it and the descent down.
    // Together they bound the rows that belong to this line, keeping its neighbours out of the
    // measurement.
    const auto top = (int) (origin.y + pathLine->lineOrigin.y - pathLine->ascent);
    const auto bottom = (int) (origin.y + pathLine->lineOrigin.y + pathLine->descent);

    // The text in that band: it starts and ends inside the text component, so neither end of
    // the path is cut off, and it spans most of the width.
    auto left = image.getWidth(), right = -1;

    // The band is clipped to the picture, since getPixelAt is meant for positions inside it. If no
    // text pixel turns up, right stays at -1, which the assertion after the loops relies on.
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
    // Text touching the first column would look the same as text cut off there, so at least one
    // free column is required on either side.
    EXPECT_GT (left, (int) area.getX()) << "the path runs past the text's left edge";
    EXPECT_LT (right, (int) area.getRight() - 1) << "the path runs past the text's right edge";
    // Guards against passing with a short remnant: the drawn line has to span more than 60 percent
    // of the text's width.
    EXPECT_GT (right - left, (int) (area.getWidth() * 0.6f));
}

TEST (DialogTextLayoutTest, ADialogWithLongLibraryNamesAndANoticeShowsTheLibrariesTheFilesAndTheNoticesFolderWhole)
{
    const auto inHome = programFolders (someonesHome);
    const auto inLongHome = programFolders (longHome);
    const juce::String libraries (someonesHome + librariesBelowHome);

    const struct
    {
        const char* name;
        juce::String message;
        const DialogPathFolders& folders;
        // One entry for each quoted text that contains a separator. The first message has three
        // quoted texts, but the library's bare name is not counted, which leaves two.
        std::vector<juce::StringArray> wholeIn; // per quoted path, the names it shows whole
        juce::StringArray lineStarts;           // per quoted path, what its first line starts with
    } cases[] = {
        {"two-long-library-names",
         "The library \"Glass Bells And Metal Bowls\" could not be loaded: \"" + libraries + "/Glass Bells And Metal Bowls" + database + "\" could not be read, and \"" + libraries + "/Glass Bells And Metal Bowls Again" + database
             + "\" neither.",
         inHome,
         {{"Glass Bells And Metal Bowls", "Clustered_48000_256.db"}, {"Glass Bells And Metal Bowls Again", "Clustered_48000_256.db"}},
         {"~/", "~/"}},
        {"unreadable-session",
         "The session file \"" + longHome + sessionBelowHome + "/Sonaplex Pro.settings\" could not be read. It was kept as \"" + longHome + sessionBelowHome + "/Sonaplex Pro.settings.unreadable\", and a new session begins.",
         inLongHome,
         {{".config", "Vantric", "Sonaplex Pro", "Sonaplex Pro.settings"}, {".config", "Vantric", "Sonaplex Pro", "Sonaplex Pro.settings.unreadable"}},
         {"~/.config/", "~/.config/"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GenericDialog dialog;
        dialog.addButton ("Ok");
        dialog.setSize (700, 605);
        dialog.getTextComponent().setPathFolders (c.folders);
        dialog.setAttributedMessage (errorText (c.message));
        const auto image = paintToImage (dialog);
        // Saved before the checks that can end the test, so a failing run leaves its picture
        // behind too.
        keepPicture (image, c.name);

        // What the text component draws, laid out as it lays it out.
        const auto& textComponent = dialog.getTextComponent();
        const auto area = textComponent.getBounds().toFloat();
        const auto shown = quotedPaths (textComponent.getText(), area.getWidth(), textComponent.getPathFolders());
        // The loop below indexes the expected lists by the position of the shown path, so the
        // counts have to agree first.
        ASSERT_EQ (shown.size(), c.wholeIn.size());

        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_TRUE (shown[i].problems.isEmpty()) << shown[i].problems.joinIntoString ("\n");
            EXPECT_TRUE (shown[i].lines[0].startsWith (c.lineStarts[(int) i])) << shown[i].lines[0];

            for (const auto& name : c.wholeIn[i])
                EXPECT_GE (indexOfName (shown[i].text(), name), 0) << name << " is not whole in " << shown[i].lines.joinIntoString (" | ");
        }

        // The paths of each case differ in a library's name or in a file's ending, and shortening
        // must not make them look the same.
        EXPECT_NE (shown[0].text(), shown[1].text());

        // The picture: every line of text lies inside the text's area, none cut at its edges.
        const auto fitted = DialogTextLayout::fitPaths (textComponent.getText(), area.getWidth(), textComponent.getPathFolders());
        juce::TextLayout layout;
        layout.createLayout (fitted, area.getWidth());
        const auto origin = juce::Justification (juce::Justification::centred).appliedToRectangle (juce::Rectangle<float> (area.getWidth(), layout.getHeight()), area).getPosition();
        int drawnLines = 0;

        for (const auto& line : layout)
        {
            const auto top = (int) (origin.y + line.lineOrigin.y - line.ascent);
            const auto bottom = (int) (origin.y + line.lineOrigin.y + line.descent);
            auto left = image.getWidth(), right = -1;

            for (int y = juce::jmax (0, top); y < juce::jmin (image.getHeight(), bottom); ++y)
            {
                // Scans the full width of the picture, not just the text's area, so that letters
                // drawn outside the area are found and fail the edge checks.
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    if (isTextPixel (image.getPixelAt (x, y)))
                    {
                        left = juce::jmin (left, x);
                        right = juce::jmax (right, x);
                    }
                }
            }

            // The empty line below the heading leaves no pixels; it has no edges to test and is
            // not counted.
            if (right < 0)
                continue;

            ++drawnLines;
            EXPECT_GT (left, (int) area.getX()) << "a line runs past the text's left edge at y " << top;
            EXPECT_LT (right, (int) area.getRight() - 1) << "a line runs past the text's right edge at y " << top;
        }

        // Without a minimum, a dialog that drew nothing would pass, since each line would have
        // been skipped.
        EXPECT_GE (drawnLines, 6);
    }
}

TEST (DialogTextLayoutTest, AShortenedPathKeepsItsLibraryWholeAndTwoPathsStayApart)
{
    const juce::String libraries (someonesHome + librariesBelowHome);
    // Lies outside the home, so "~" cannot shorten it and the room has to come from the folders
    // above the library.
    const juce::String deepRoot ("/srv/studio/shared/audio/teams/sound design/archive/2023/Vantric/Sonaplex/Library/Sonaplex Libraries");
    auto folders = programFolders (someonesHome);
    // Added beside the root in the home, so two library roots are in force at once for all the
    // cases.
    folders.keepFolderBelow.add (juce::File (deepRoot));

    const struct
    {
        const char* what;
        juce::StringArray paths;
        juce::StringArray libraries; // the library each path is about ("" when none)
    } cases[] = {
        {"a deep libraries root", {deepRoot + "/Amber Glass" + database}, {"Amber Glass"}},
        {"a long library name", {libraries + "/Glass Bells And Metal Bowls" + database}, {"Glass Bells And Metal Bowls"}},
        {"two paths differing only deep inside", {libraries + "/Amber Glass" + database, libraries + "/Amber Glass/Clustering/44100/Clustered_48000_256.db"}, {"Amber Glass", "Amber Glass"}},
        {"a library beside the libraries folder, and that folder", {someonesHome + "/.local/share/Vantric/Sonaplex/Library/Kept Elsewhere", libraries}, {"", ""}},
        {"a database and its library's folder", {libraries + "/Amber Glass" + database, libraries + "/Amber Glass"}, {"Amber Glass", "Amber Glass"}},
    };

    for (const auto width : {560.0f, 320.0f})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            SCOPED_TRACE (width);
            // The joining text closes one quote and opens the next, so each path ends up in its
            // own pair of quotes.
            const auto shown = quotedPaths (errorText ("The library could not be loaded: \"" + c.paths.joinIntoString ("\" and \"") + "\" were named."), width, folders);
            ASSERT_EQ (shown.size(), (size_t) c.paths.size());

            for (size_t i = 0; i < shown.size(); ++i)
            {
                const auto path = shown[i].text();
                EXPECT_TRUE (shown[i].problems.isEmpty()) << shown[i].problems.joinIntoString ("\n");
                // The paths are chosen too long for both widths; one that came back unchanged
                // would make the other checks meaningless.
                EXPECT_NE (path, c.paths[(int) i]) << "not shortened";

                if (c.libraries[(int) i].isNotEmpty())
                {
                    EXPECT_GE (indexOfName (path, c.libraries[(int) i]), 0) << "the library's name is not whole in " << path;
                }
            }

            if (shown.size() < 2)
                continue;

            // Both show the names where they part after a common start shortened alike; a path
            // that ends where the other goes on is the other's shown start.
            juce::StringArray first, second;
            // Dropping the leading separator avoids an empty first name, so the index counts real
            // folder names.
            first.addTokens (c.paths[0].substring (1), "/", {});
            second.addTokens (c.paths[1].substring (1), "/", {});
            int common = 0;

            // For the two databases of "Amber Glass" the names agree from "home" to "Clustering",
            // so common is 10 and the paths part at "48000" and "44100".
            while (common < first.size() && common < second.size() && first[common] == second[common])
                ++common;

            const auto firstShown = shown[0].text(), secondShown = shown[1].text();
            EXPECT_NE (firstShown, secondShown);

            // The second path is a folder that contains the first, so it has no name of its own to
            // compare. A case in which one path contains the other has to list the shorter one
            // second, as this branch does not look for the reverse.
            if (common == second.size())
            {
                EXPECT_TRUE (firstShown.startsWith (secondShown + "/")) << firstShown << "\n"
                                                                        << secondShown;
            }
            else
            {
                const auto firstParts = indexOfName (firstShown, first[common]), secondParts = indexOfName (secondShown, second[common]);
                ASSERT_GE (firstParts, 0) << firstShown;
                ASSERT_GE (secondParts, 0) << secondShown;
                // Compares what stands before the parting names. If the same folders were
                // shortened differently in the two, a reader could take them for different places.
                EXPECT_EQ (firstShown.substring (0, firstParts), secondShown.substring (0, secondParts)) << firstShown << "\n"
                                                                                                         << secondShown;
            }
        }
    }
}

TEST (DialogTextLayoutTest, ANoBreakSpaceInAPathIsDrawnAsASpace)
{
    // The spaces kept inside a path are drawn as spaces, not as a missing glyph's box.
    const auto font = getSharedStandardFont (5.0f);
    // The two bytes are the UTF-8 form of U+00A0. They need the explicit UTF-8 pointer, because a
    // plain char string is expected to hold ASCII.
    const juce::String noBreakSpace (juce::CharPointer_UTF8 ("\xc2\xa0"));
    EXPECT_NEAR (font.getStringWidthFloat (noBreakSpace), font.getStringWidthFloat (" "), 0.5f);
    juce::Image blank (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the drawing context before the pixels are read, so pending drawing
        // is finished by then.
        juce::Graphics g (blank);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawSingleLineText (noBreakSpace + noBreakSpace, 5, 30);
    }

    // The picture starts out transparent and the text is white, so a missing-glyph box would leave
    // pixels with some alpha. The first such pixel ends the test and is named in the message.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (blank.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}
} // namespace vesk::test
