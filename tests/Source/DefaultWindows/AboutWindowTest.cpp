/*
 * Checks the about window in three steps: the text composed from a notice and build information,
 * the information stamped into this build, and the window built from the plug-in's definition. The
 * first two need no window and call the functions directly. The window tests share a fixture that
 * attaches the control to an editor and records two message addresses, so an empty record means
 * neither was sent. Showing goes through a router message, closing through the button, and a
 * changed notice through the definition tree.
 */
#include "DialogsTestSupport.h"

#include <Source/Constants/ProductVersion.h>
#include <Source/Default Windows/BuildInformation.h>
#include <Source/Default Windows/XciAboutWindow.h>
#include <Source/TessivDefinition.h>

namespace
{
using namespace sonaplex::test::dialogs;

// The version string is split at hyphens: the first part goes into the heading, and the build line
// has room for three. Missing parts stay empty but keep their separators, so "v1.1.4" gives
// "v1.1.4 -  - ". A hyphen inside double quotes does not split, and the quotes are kept in the
// output.
TEST (AboutText, ComposesNameNoticeAndBuildInformation)
{
    const struct
    {
        const char* what;
        const char* notice;
        const char* version;
        const char* expected;
    } cases[] = {
        {"notice and tag", "Copyright 2026 Vantric", "v1.1.4-5e7a1b2c", "Sonaplex Pro v1.1.4\nCopyright 2026 Vantric\n\nBuild information:\nJan 15 2026\n18:58:35\nv1.1.4 - 5e7a1b2c - \n\n"},
        {"no notice", "", "v1.1.4-5e7a1b2c", "Sonaplex Pro v1.1.4\n\n\nBuild information:\nJan 15 2026\n18:58:35\nv1.1.4 - 5e7a1b2c - \n\n"},
        {"no tag", "N", "v1.1.4", "Sonaplex Pro v1.1.4\nN\n\nBuild information:\nJan 15 2026\n18:58:35\nv1.1.4 -  - \n\n"},
        {"three parts", "N", "v2.0.0-rc1-abc", "Sonaplex Pro v2.0.0\nN\n\nBuild information:\nJan 15 2026\n18:58:35\nv2.0.0 - rc1 - abc\n\n"},
        {"a quoted hyphen", "N", "\"v1-1\"-tag", "Sonaplex Pro \"v1-1\"\nN\n\nBuild information:\nJan 15 2026\n18:58:35\n\"v1-1\" - tag - \n\n"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (XciAboutWindow::composeText (c.notice, {c.version, "Jan 15 2026", "18:58:35"}), c.expected) << c.what;
}

TEST (AboutText, ThisBuildStampsVersionTagDateAndTime)
{
    const auto build = getBuildInformation();
    EXPECT_TRUE (build.versionAndTag.startsWith (kVersionText + "-")) << build.versionAndTag;
    EXPECT_TRUE (build.versionAndTag.fromFirstOccurrenceOf ("-", false, false).isNotEmpty());
    // Each question mark stands for exactly one character, so a one-digit day passes only if it is
    // padded to two, as in "Jan  5 2026".
    EXPECT_TRUE (build.date.matchesWildcard ("??? ?? ????", false)) << build.date;
    EXPECT_TRUE (build.time.matchesWildcard ("??:??:??", false)) << build.time;
}

class AboutWindowTest : public DialogsFixture
{
protected:
    // The fixture owns the control and destroys it in its own destructor, which runs after this
    // class's members are gone, so the reference stays valid for the whole test.
    XciAboutWindow& window = makeControl<XciAboutWindow> ("About Window");
};

TEST_F (AboutWindowTest, ShowsTheDefinitionsNoticeInAReadOnlyBoxAndSendsNothing)
{
    auto& footer = window.getFooter();
    EXPECT_EQ (window.getComponent(), &footer);
    EXPECT_EQ (footer.getParentComponent(), editor.get());
    EXPECT_FALSE (footer.isVisible());
    // "0, 56, parent.width, 620": left, top, right and bottom.
    EXPECT_EQ (footer.getBounds(), juce::Rectangle<int> (0, 56, 720, 564));
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 450, 720, 380));
    EXPECT_EQ (window.getTextBox().getBounds(), juce::Rectangle<int> (25, 5, 670, 110));
    // The button ends at the right edge, 690 + 30 = 720, and starts 10 below the window's top at
    // 450.
    EXPECT_EQ (footer.getCloseButton().getBounds(), juce::Rectangle<int> (690, 460, 30, 30));

    const auto text = window.getTextBox().getText();
    EXPECT_TRUE (text.startsWith ("Sonaplex Pro " + kVersionText + "\n" + TessivDefinition::getLegalText() + "\n\nBuild information:\n")) << text;
    EXPECT_TRUE (window.getTextBox().isReadOnly());
    EXPECT_TRUE (window.getTextBox().isMultiLine());

    send ("notify/show_about", {});
    EXPECT_TRUE (footer.isVisible());
    // A second message with a number leaves the footer open: the message shows and does not
    // toggle.
    send ("notify/show_about", 42);
    EXPECT_TRUE (footer.isVisible());
    EXPECT_TRUE (messages.isEmpty());

    // The panel takes clicks over its whole bounds, above the panel too.
    EXPECT_EQ (footer.getComponentAt (10, 10), &footer);

    // The triggered click is delivered later through the message queue, so the test has to pump
    // messages before the footer can be hidden.
    footer.getCloseButton().triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&footer]
                                            { return !footer.isVisible(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (messages.isEmpty());
}

TEST_F (AboutWindowTest, PaintsThePanelAndAYellowCross)
{
    auto& footer = window.getFooter();
    footer.setVisible (true);
    const auto image = paintToImage (footer);

    // The footer starts above the panel, whose top is at 450. A point at 200 must stay
    // transparent, while the three points below 450 have the panel's colour.
    EXPECT_EQ (image.getPixelAt (360, 200).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (10, 540), juce::Colour (0xff1d232a));
    EXPECT_EQ (image.getPixelAt (360, 500), juce::Colour (0xff1d232a));
    EXPECT_EQ (image.getPixelAt (715, 555), juce::Colour (0xff1d232a));

    auto yellow = 0;

    // Counts over the button's 30 x 30 area. The tolerance of 40 admits blended edge pixels, and
    // the low limit leaves the exact shape of the cross open.
    for (int x = 690; x < 720; ++x)
        for (int y = 460; y < 490; ++y)
            yellow += isNear (image.getPixelAt (x, y), juce::Colour (0xfffafa00), 40) ? 1 : 0;

    EXPECT_GT (yellow, 15);
}

TEST_F (AboutWindowTest, AChangedNoticeIsComposedAgain)
{
    auto node = findObject ("About Window");
    // The tree node is a handle to the same data the window was built from, so the edit reaches
    // the window. No messages are pumped before the check: the text must be composed again within
    // the call.
    vesk::UiDefinition (node).getGuiNode().setProperty ("text", "Other notice", nullptr);
    EXPECT_TRUE (window.getTextBox().getText().startsWith ("Sonaplex Pro " + kVersionText + "\nOther notice\n\n"));

    // Without the property the notice counts as empty, but its line remains, hence three line
    // breaks before the build information.
    vesk::UiDefinition (node).getGuiNode().removeProperty ("text", nullptr);
    EXPECT_TRUE (window.getTextBox().getText().startsWith ("Sonaplex Pro " + kVersionText + "\n\n\nBuild information:"));
}
} // namespace
