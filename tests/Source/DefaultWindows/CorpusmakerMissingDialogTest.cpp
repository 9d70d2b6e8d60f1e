/*
 * Checks the dialog that reports a missing Corpusmaker: its text, how it opens and closes, its
 * layout, and how a long folder is shortened. Each test builds a rig that points the
 * SONAPLEX_PREFIX environment variable at a temporary folder and only then creates the windows.
 * The dialog is opened by its message or by the library bar's button, and the rig's message record
 * shows what was sent in which order.
 */
#include "DefaultWindowsTestSupport.h"

#include <Source/Default Windows/XciSonaplexProCorpusmakerMissingDialog.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace default_windows::test
{
namespace
{
    /** An install prefix of the test's own, without Corpusmaker, set before the windows are built. */
    struct MissingProgramRig
    {
        /** The prefix is the temporary folder, or the folder at the relative path below it. */
        explicit MissingProgramRig (const juce::String& below = {})
            : prefixSetter (below.isEmpty() ? prefix.get() : prefix.get().getChildFile (below))
        {
            rig = std::make_unique<WindowsRig>();
            dialog = rig->find<XciSonaplexProCorpusmakerMissingDialog>();
        }

        // The windows go first, while the variable still names the test's folder. The temporary
        // folder itself is removed after this body, when the members are destroyed.
        ~MissingProgramRig()
        {
            rig.reset();
            ::unsetenv ("SONAPLEX_PREFIX");
        }

        // Sets the variable from a member's constructor, so it happens in the initialiser list,
        // after the folder exists and before the constructor's body builds the rig.
        struct PrefixSetter
        {
            explicit PrefixSetter (const juce::File& folder) { ::setenv ("SONAPLEX_PREFIX", folder.getFullPathName().toRawUTF8(), 1); }
        };

        // The declaration order matters: prefixSetter reads this folder while it is being
        // constructed.
        sonaplex::test::ScopedTempFolder prefix;
        PrefixSetter prefixSetter;
        std::unique_ptr<WindowsRig> rig;
        // Owned by the rig's builder, so it is valid only as long as the rig is and the definition
        // is not built again.
        XciSonaplexProCorpusmakerMissingDialog* dialog = nullptr;
    };
} // namespace

TEST (CorpusmakerMissingDialogTest, NamesTheFolderCorpusmakerIsStartedFrom)
{
    MissingProgramRig r;
    const auto folder = r.prefix.get().getChildFile ("bin").getFullPathName() + "/";

    EXPECT_EQ (r.dialog->getMessageText(), "The standalone corpusmaker was not found in the default directory:\n" + folder + "\n\nPlease re-install it at that location");
    EXPECT_EQ (r.dialog->getFrame().getWindowTitle(), "Library Corpusmaker Missing!");
}

TEST (CorpusmakerMissingDialogTest, TheLibraryBarsCorpusmakerButtonOpensItWhenTheProgramIsMissing)
{
    MissingProgramRig r;
    // The bar is not part of the built definition. It shares the rig's config, so its messages
    // reach the same router and are recorded.
    LibraryViewTopBar bar (r.rig->config);

    WindowsRig::click (bar.getOpenBuilderButton());

    // The program is looked for off the message thread; the window comes with the answer.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&] { return r.dialog->getFrame().isVisible(); }, sonaplex::test::waitLimitMs));
    // With the close button hidden, OK is the visible way to dismiss the dialog.
    EXPECT_FALSE (r.dialog->getFrame().getCloseButton().isVisible());
    EXPECT_TRUE (r.dialog->getAcknowledgeButton().isVisible());
    EXPECT_EQ (r.rig->messages, texts ({"show_corpusmaker_missing: true", "toggleOsc: ShowCorpusmakerMissingDialog"}));
}

TEST (CorpusmakerMissingDialogTest, OpensAgainWhenShownAndOkAsksForTheOscilloscopeOnce)
{
    MissingProgramRig r;
    auto& rig = *r.rig;

    rig.send ("show_corpusmaker_missing", true);
    // A void value opens the dialog just as true does, and showing it while open repeats the
    // toggle message.
    rig.send ("show_corpusmaker_missing", juce::var());
    EXPECT_TRUE (r.dialog->getFrame().isVisible());
    WindowsRig::click (r.dialog->getAcknowledgeButton());

    EXPECT_FALSE (r.dialog->getFrame().isVisible());
    // Two entries for each of the two shows, then a single one for OK, although the dialog was
    // shown twice.
    EXPECT_EQ (rig.messages, texts ({"show_corpusmaker_missing: true", "toggleOsc: ShowCorpusmakerMissingDialog", "show_corpusmaker_missing: void", "toggleOsc: ShowCorpusmakerMissingDialog", "toggleOsc: showOscilloscope"}));
}

TEST (CorpusmakerMissingDialogTest, OkLiesAtTheBottomOfTheTallBoxAndTheTextStartsBelowTheTitle)
{
    MissingProgramRig r;
    auto& frame = r.dialog->getFrame();
    ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 100, 720, 525));

    // The box is centred in the frame: (720 - 392) / 2 = 164 and (525 - 423) / 2 = 51. The content
    // below starts 30 lower and is 30 shorter, which leaves room for the title strip.
    EXPECT_EQ (frame.getWindowBounds(), juce::Rectangle<int> (164, 51, 392, 423));
    EXPECT_EQ (r.dialog->getBounds(), juce::Rectangle<int> (164, 81, 392, 393));
    // Relative to the content: centred with (392 - 90) / 2 = 151, and ending at 363 of 393, so 30
    // pixels stay free below.
    EXPECT_EQ (r.dialog->getAcknowledgeButton().getBounds(), juce::Rectangle<int> (151, 333, 90, 30));

    r.rig->send ("show_corpusmaker_missing", true);
    const auto& layout = r.dialog->getMessageLayout();
    // 352 is the content's width of 392 less 40 for margins.
    EXPECT_LE (layout.getWidth(), 352.0f);

    // Three blocks: the sentence, the folder on its own line, an empty line, the request.
    ASSERT_GE (layout.getNumLines(), 4);

    const auto image = paintToImage (frame);
    const juce::Colour face (0xff424c57);
    // The face of "OK" beside its caption, in the frame's coordinates.
    const auto probe = image.getPixelAt (164 + 151 + 14, 81 + 333 + 15);
    EXPECT_TRUE (isNear (probe, face)) << toText (probe);

    // Nothing is drawn between the title strip and the text, 100 pixels into the content.
    for (int y = 81 + 62; y < 81 + 98; ++y)
        EXPECT_EQ (image.getPixelAt (360, y), image.getPixelAt (200, y)) << y;
}

TEST (CorpusmakerMissingDialogTest, ALongInstallFolderIsShortenedInTheMiddleOnALineOfItsOwn)
{
    MissingProgramRig r ("programs installed by hand/in a folder with a long name/and another one below it/Sonaplex Pro");
    r.rig->send ("show_corpusmaker_missing", true);
    const auto& layout = r.dialog->getMessageLayout();

    // The text as the dialog lays it out, to read the lines' characters.
    juce::AttributedString message;
    message.append (r.dialog->getMessageText(), juce::Font (16.0f));
    message.setJustification (juce::Justification::centredTop);
    // The line ranges of the layout index the shortened text, not the original message, so the
    // same fitting is repeated here with the layout's width.
    const auto fitted = vesk::DialogTextLayout::fitPaths (message, layout.getWidth()).getText();
    // The first component of the path, for example "/tmp" from "/tmp/abc". It is enough to
    // recognise the folder's line after its middle has been cut.
    const auto folderStart = r.prefix.get().getFullPathName().substring (0, r.prefix.get().getFullPathName().indexOfChar (1, '/'));

    int folderLines = 0;

    for (const auto& line : layout)
    {
        // No-break spaces are turned into plain ones, otherwise the comparison with "/Sonaplex
        // Pro/bin/" could fail on its space.
        const auto text = fitted.substring (line.stringRange.getStart(), line.stringRange.getEnd()).replaceCharacter ((juce::juce_wchar) 0xa0, ' ').trim();
        EXPECT_LE (line.getLineBoundsX().getLength(), layout.getWidth()) << text;

        if (text.startsWith (folderStart))
        {
            ++folderLines;
            EXPECT_TRUE (text.contains (vesk::DialogTextLayout::ellipsis)) << text;
            EXPECT_TRUE (text.endsWith ("/Sonaplex Pro/bin/")) << text;
        }
    }

    // Zero would mean that the checks inside the condition never ran.
    EXPECT_EQ (folderLines, 1);
}
} // namespace default_windows::test
