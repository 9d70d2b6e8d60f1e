#include "DefaultWindowsTestSupport.h"

#include <Source/Default Windows/XciSonaplexProCorpusmakerMissingDialog.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace default_windows::test
{
namespace
{
    /** An install prefix of the test's own, without Corpusmaker, set before the windows are built. */
    struct MissingProgramRig
    {
        MissingProgramRig()
            : prefixSetter (prefix.get())
        {
            rig = std::make_unique<WindowsRig>();
            dialog = rig->find<XciSonaplexProCorpusmakerMissingDialog>();
        }

        ~MissingProgramRig()
        {
            rig.reset();
            ::unsetenv ("SONAPLEX_PREFIX");
        }

        struct PrefixSetter
        {
            explicit PrefixSetter (const juce::File& folder) { ::setenv ("SONAPLEX_PREFIX", folder.getFullPathName().toRawUTF8(), 1); }
        };

        sonaplex::test::ScopedTempFolder prefix;
        PrefixSetter prefixSetter;
        std::unique_ptr<WindowsRig> rig;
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
    LibraryViewTopBar bar (r.rig->config);

    WindowsRig::click (bar.getOpenBuilderButton());

    EXPECT_TRUE (r.dialog->getFrame().isVisible());
    EXPECT_FALSE (r.dialog->getFrame().getCloseButton().isVisible());
    EXPECT_TRUE (r.dialog->getAcknowledgeButton().isVisible());
    EXPECT_EQ (r.rig->messages, texts ({"show_corpusmaker_missing: true", "toggleOsc: ShowCorpusmakerMissingDialog"}));
}

TEST (CorpusmakerMissingDialogTest, OpensAgainWhenShownAndOkAsksForTheOscilloscopeOnce)
{
    MissingProgramRig r;
    auto& rig = *r.rig;

    rig.send ("show_corpusmaker_missing", true);
    rig.send ("show_corpusmaker_missing", juce::var());
    EXPECT_TRUE (r.dialog->getFrame().isVisible());
    WindowsRig::click (r.dialog->getAcknowledgeButton());

    EXPECT_FALSE (r.dialog->getFrame().isVisible());
    EXPECT_EQ (rig.messages, texts ({"show_corpusmaker_missing: true", "toggleOsc: ShowCorpusmakerMissingDialog", "show_corpusmaker_missing: void", "toggleOsc: ShowCorpusmakerMissingDialog", "toggleOsc: showOscilloscope"}));
}

TEST (CorpusmakerMissingDialogTest, OkLiesAtTheBottomOfTheTallBoxAndTheTextStartsBelowTheTitle)
{
    MissingProgramRig r;
    auto& frame = r.dialog->getFrame();
    ASSERT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 100, 720, 525));

    EXPECT_EQ (frame.getWindowBounds(), juce::Rectangle<int> (164, 51, 392, 423));
    EXPECT_EQ (r.dialog->getBounds(), juce::Rectangle<int> (164, 81, 392, 393));
    EXPECT_EQ (r.dialog->getAcknowledgeButton().getBounds(), juce::Rectangle<int> (151, 333, 90, 30));

    r.rig->send ("show_corpusmaker_missing", true);
    const auto& layout = r.dialog->getMessageLayout();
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
} // namespace default_windows::test
