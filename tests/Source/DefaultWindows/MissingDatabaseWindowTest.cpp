/*
 * Checks the error window that message 8007 opens: the wording of its texts, which codes open it,
 * what its OK button sends and where things lie. Apart from the two tests that only read the
 * static texts, each test builds a DatabaseRig, sends a code through it as a message, then reads
 * the window's state. The rig also records the messages in order, so a test can compare the whole
 * exchange and catch an extra or misplaced one.
 */
#include "DefaultWindowsTestSupport.h"

#include <Source/Default Windows/XciMissingDatabaseWindow.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <gtest/gtest.h>

namespace default_windows::test
{
namespace
{
    struct DatabaseRig
    {
        // The rig is a member, so it is fully constructed before this body asks it for the window;
        // the pointer is only of use while that rig lives.
        DatabaseRig() { window = rig.find<XciMissingDatabaseWindow>(); }

        SonaplexProBasicWindowHolder& frame() { return window->getFrame(); }

        WindowsRig rig;
        XciMissingDatabaseWindow* window = nullptr;
    };
} // namespace

TEST (MissingDatabaseWindowTest, EachTextEndsWithTheSupportAddress)
{
    const auto texts = XciMissingDatabaseWindow::getErrorTexts();
    const juce::String address (vesk::kSupportEmailAddress);
    ASSERT_EQ (texts.size(), 3);
    EXPECT_TRUE (texts[0].endsWith ("contact " + address));
    EXPECT_TRUE (texts[1].endsWith ("contact " + address));
    EXPECT_TRUE (texts[2].endsWith ("contact " + address + "."));
}

TEST (MissingDatabaseWindowTest, ALibraryWithoutTheHostsRateIsToldToCorpusmakerNotToAnInstaller)
{
    // Index 0 is the text that code 1 shows. The installer check below ignores case, so the word
    // fails the test at the start of a sentence too.
    const auto text = XciMissingDatabaseWindow::getErrorTexts()[0];
    EXPECT_TRUE (text.contains ("no analysis data for the sample rate the host plays at")) << text;
    EXPECT_TRUE (text.contains ("Corpusmaker builds it")) << text;
    EXPECT_FALSE (text.containsIgnoreCase ("installer")) << text;
}

TEST (MissingDatabaseWindowTest, CodesChooseTheTextAndOnlyPositiveWholeNumbersOpenTheWindow)
{
    const auto errorTexts = XciMissingDatabaseWindow::getErrorTexts();
    juce::DynamicObject::Ptr object (new juce::DynamicObject());

    // Code n shows errorTexts[n - 1], and the number's type does not matter: 2.0 picks index 1
    // just as 2 does. The string "2" and true must stay shut although a juce::var would convert
    // them to 2 and 1.
    const struct
    {
        juce::var code;
        bool opens;
        juce::String text;
    } cases[] = {
        {0, false, {}},
        {-1, false, {}},
        {1, true, errorTexts[0]},
        {2, true, errorTexts[1]},
        {3, true, errorTexts[2]},
        {(juce::int64) 3, true, errorTexts[2]},
        {2.0, true, errorTexts[1]},
        // A code above 3 opens the box with no text.
        {7, true, {}},
        {juce::var(), false, {}},
        {"2", false, {}},
        {true, false, {}},
        {2.5, false, {}},
        {juce::Array<juce::var>{2}, false, {}},
        {juce::var (object.get()), false, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describe (c.code));
        // A fresh rig for each code, so no text, visibility or recorded message carries over from
        // the case before.
        DatabaseRig r;
        r.rig.send (8007, c.code);

        EXPECT_EQ (r.frame().isVisible(), c.opens);
        EXPECT_EQ (r.window->getMessageString().getText(), c.text);

        if (c.opens)
        {
            EXPECT_EQ (r.frame().getWindowTitle(), "ERROR");
            EXPECT_FALSE (r.frame().getCloseButton().isVisible());
            EXPECT_FALSE (r.frame().getCloseLabel().isVisible());
            EXPECT_TRUE (r.window->getAcknowledgeButton().isVisible());
        }

        // The code's own message is the only one expected, whether or not the window opened.
        EXPECT_EQ (r.rig.messages, juce::StringArray ("8007: " + describe (c.code)));
    }
}

TEST (MissingDatabaseWindowTest, OkHidesThenAsksForTheOscilloscopeThenReArmsTheEngine)
{
    DatabaseRig r;
    r.rig.send (8007, 2);
    // A repeated code leaves the window open, and one click still closes it, with a single pair of
    // messages following.
    r.rig.send (8007, 2);
    EXPECT_TRUE (r.frame().isVisible());

    WindowsRig::click (r.window->getAcknowledgeButton());
    EXPECT_FALSE (r.frame().isVisible());
    EXPECT_EQ (r.rig.messages, texts ({"8007: 2", "8007: 2", "toggleOsc: showOscilloscope", "8006: void"}));

    // The text of the last code stays while the window is hidden.
    EXPECT_EQ (r.window->getMessageString().getText(), XciMissingDatabaseWindow::getErrorTexts()[1]);
}

TEST (MissingDatabaseWindowTest, OkLiesCentredAtTheBottomAndItsCaptionLetsClicksThrough)
{
    DatabaseRig r;
    ASSERT_EQ (r.frame().getBounds(), juce::Rectangle<int> (0, 0, 720, 625));
    // Centred in the frame: (720 - 392) / 2 = 164 and (625 - 223) / 2 = 201. The content below
    // starts 30 pixels lower, at 231, and is 30 less high, 193.
    EXPECT_EQ (r.frame().getWindowBounds(), juce::Rectangle<int> (164, 201, 392, 223));
    ASSERT_EQ (r.window->getBounds(), juce::Rectangle<int> (164, 231, 392, 193));

    // In the content's own coordinates: (392 - 82) / 2 = 155, and 152 + 22 leaves 19 pixels
    // beneath the button.
    const juce::Rectangle<int> ok (155, 152, 82, 22);
    EXPECT_EQ (r.window->getAcknowledgeButton().getBounds(), ok);
    EXPECT_EQ (r.window->getAcknowledgeLabel().getBounds(), ok);

    // Every point of the caption belongs to the button beneath it.
    for (const auto& point : {ok.getCentre(), ok.getTopLeft(), ok.getBottomRight() - juce::Point<int> (1, 1)})
        EXPECT_EQ (r.window->getComponentAt (point), &r.window->getAcknowledgeButton());

    r.rig.send (8007, 2);
    const auto& layout = r.window->getMessageLayout();
    EXPECT_LE (layout.getWidth(), 352.0f);
    EXPECT_LE (layout.getHeight(), 80.0f);
    EXPECT_GE (layout.getNumLines(), 2);

    // Each line centred: its middle lies at the middle of the 352-pixel text area.
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto range = layout.getLine (i).getLineBoundsX();
        EXPECT_NEAR ((range.getStart() + range.getEnd()) * 0.5f, 176.0f, 1.5f) << i;
    }

    const auto image = paintToImage (r.frame());
    // The image is of the frame, so the content's and button's offsets are added up: the point is
    // (332, 394), at half the button's height but left of its centre.
    const auto face = image.getPixelAt (164 + 155 + 13, 231 + 152 + 11);
    EXPECT_TRUE (isNear (face, juce::Colour (0xff424c57))) << toText (face);
}
} // namespace default_windows::test
