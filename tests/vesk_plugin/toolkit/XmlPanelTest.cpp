/*
 * Builds panels, a master panel with tabs and a plugin background from UI definitions, then checks
 * how they respond to the store, to clicks and to messages, and what they paint. The master shows
 * the page whose index is stored as its current tab, and a click on another tab writes that index
 * back. Clicks need the message loop pumped before they take effect, whereas store writes and sent
 * messages are checked at once. One test works on a bare tab and controls when the system font
 * glyphs arrive; the painting tests compare single pixels of a rendered image.
 */
#include "ControlsTestSupport.h"

#include <vesk_plugin/controls/XmlMasterPanel.h>
#include <vesk_plugin/controls/XmlPanel.h>
#include <vesk_plugin/controls/XmlPluginBackground.h>
#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <platform/DiskLook.h>
#include <platform/SystemFontGlyphs.h>

#include <gtest/gtest.h>

namespace vesk::test
{
namespace
{
    /** A master with three panels A, B, C; its "current_tab" bound to /current/ui/master. */
    void writeMaster (Store& store)
    {
        UiDefinition master (store.getDefinition(), "M", "master_panel");
        place (master, 0, 0, 400, 300);
        bindAttribute (master, "current_tab", "/current/ui/master[current_tab]");

        for (const auto* name : {"A", "B", "C"})
        {
            UiDefinition panel (master.getChildrenNode(), name, "panel");
            place (panel, 0, 20, 400, 280);
            // Gives each panel its own show message, so for example notify/show_C asks for the
            // third page.
            setGui (panel, "visible_message", juce::String ("notify/show_") + name);
        }
    }

    // Returns one flag for each page in tab order, so a single comparison proves both that the
    // right page is shown and that the others are hidden.
    juce::Array<bool> visiblePages (XmlMasterPanel& master)
    {
        juce::Array<bool> visible;

        for (const auto& page : master.getPages())
            visible.add (page.panel->isVisible());

        return visible;
    }
} // namespace

// A tab named in a script the embedded faces lack, sized while the machine's glyphs are held (a
// stalled home) to the boxes drawn for them, sizes itself again to the name once they come.
TEST (XmlPanelTest, ATabSizesItselfAgainToItsNameWhenTheNamesGlyphsCome)
{
    // The shared pointer keeps the look alive for the whole test while it is the default. The
    // typeface cache is emptied next, so a typeface cached by an earlier test is not reused.
    juce::SharedResourcePointer<LookAndFeelVK> look;
    look->makeDefault();
    juce::Typeface::clearTypefaceCache();
    juce::String name; // twelve Han ideographs, asked for nowhere else in this program
    // Steps of three from 0x7600 give twelve different characters, ending at 0x7621.
    for (int i = 0; i < 12; ++i)
        name += (juce::juce_wchar) (0x7600 + i * 3);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

    PanelTab tab;
    tab.setSize (10, 24);
    // The hold has to be in place before the text is set, because laying out the name is what asks
    // for the glyphs. Set the other way round, the answer could arrive before the width of the
    // boxes is measured.
    sonaplex::test::HeldDiskLooks held (sonaplex::platform::DiskLook::getLane ("system fonts"));
    tab.setTextAndLayout (name);
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    // The width laid out while the real glyphs are still held back; it is the value the tab must
    // outgrow.
    const auto widthWithBoxes = tab.getTextArea().getWidth();

    held.release();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return sonaplex::platform::SystemFontGlyphs::isSettled(); },
                                            sonaplex::test::waitLimitMs));
    const auto realWidth = getSharedStandardFont (0.0f).getStringWidthFloat (name);
    // Guards the test's own premise: if the real name were no wider than the boxes, the next check
    // would pass even for a tab that had not laid itself out again.
    ASSERT_GT (realWidth, (float) widthWithBoxes) << "the glyphs take no more room than the boxes";
    EXPECT_GE ((float) tab.getTextArea().getWidth(), realWidth);
    // The tab itself must have grown too; a wider text area inside the old width would be cut off
    // at the right.
    EXPECT_GE (tab.getWidth(), tab.getTextArea().getRight());
    // Empties the cache again, so typefaces made during this test are not handed on to later ones.
    juce::Typeface::clearTypefaceCache();
}

TEST (XmlPanelTest, ClickingTheSelectedTabFlipsTheSwitchAndWritesPanelEnabled)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition panel (store.getDefinition(), "Reverb", "panel");
                             place (panel, 10, 10, 200, 150);
                             setGui (panel, "show_on_off_button", true);
                             setGui (panel, "lamp_at_front", "lime");
                             bindAttribute (panel, "panel_enabled", "/current/ui/reverb[panel_enabled]"); });
    auto* panel = built.control<XmlPanel> ("Reverb");
    auto& tab = panel->getTab();
    ASSERT_NE (tab.getOnOffButton(), nullptr);
    EXPECT_TRUE (tab.isLampShown());
    EXPECT_EQ (tab.getLampColour(), juce::Colours::lime);
    // The items stand in a row, 3 pixels apart: the lamp covers x 3 to 12, the switch 15 to 24,
    // and the text starts at 27. Another 3 pixels after the text complete the tab's width.
    EXPECT_EQ (tab.getLampArea(), juce::Rectangle<int> (3, 3, 9, 9));
    EXPECT_EQ (tab.getOnOffButton()->getBounds(), juce::Rectangle<int> (15, 3, 9, 9));
    EXPECT_EQ (tab.getTextArea().getX(), 27);
    EXPECT_EQ (tab.getWidth(), 27 + tab.getTextArea().getWidth() + 3);

    // This panel has no master, so its tab counts as the selected one and a click flips the switch
    // instead of changing pages.
    tab.triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return built.current ("ui/reverb").getProperty ("panel_enabled") == juce::var (true); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (built.current ("ui/reverb").getProperty ("panel_enabled"), juce::var (true));

    // The reverse direction: the stored value turns the switch off without a click, and before
    // setProperty returns.
    built.current ("ui/reverb").setProperty ("panel_enabled", false, nullptr);
    EXPECT_FALSE (tab.getOnOffButton()->getToggleState());
}

TEST (XmlPanelTest, TheStoredCurrentTabShowsItsPageAndOutOfRangeChangesNothing)
{
    BuiltControls built (writeMaster);
    auto* master = built.control<XmlMasterPanel> ("M");
    ASSERT_EQ (master->getPages().size(), 3u);
    // Nothing is stored under current_tab yet, and the first page is the one shown.
    EXPECT_EQ (visiblePages (*master), juce::Array<bool> (true, false, false));

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (master->getPages()[i].tab->getParentComponent(), master) << "the tab bar is the master's";
        // This corner flag is off for the first tab and on for those that have a neighbour to
        // their left.
        EXPECT_EQ (master->getPages()[i].tab->getCorners()[2], i > 0);
    }

    // Tabs are laid from the left with a gap of 3 pixels, so the second starts at the first one's
    // width plus 3.
    EXPECT_EQ (master->getPages()[1].tab->getX(), master->getPages()[0].tab->getWidth() + 3);

    auto ui = built.current ("ui/master");
    // Indexes start at zero, so 2 is the third page. Page visibility and the tabs' selected state
    // have to change together.
    ui.setProperty ("current_tab", 2, nullptr);
    EXPECT_EQ (visiblePages (*master), juce::Array<bool> (false, false, true));
    EXPECT_TRUE (master->getPages()[2].tab->isSelected());
    EXPECT_FALSE (master->getPages()[0].tab->isSelected());

    // With three pages the valid indexes are 0 to 2. Both 5 and -1 leave page 2 showing; they are
    // neither clamped to the nearest page nor treated as hiding all pages.
    ui.setProperty ("current_tab", 5, nullptr);
    EXPECT_EQ (visiblePages (*master), juce::Array<bool> (false, false, true));
    ui.setProperty ("current_tab", -1, nullptr);
    EXPECT_EQ (visiblePages (*master), juce::Array<bool> (false, false, true));

    // A click on a tab that is not selected shows its page and stores it.
    master->getPages()[0].tab->triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return visiblePages (*master)[0]; },
                                            sonaplex::test::waitLimitMs));
    // The click stores the index as well as showing the page, replacing the -1 left there above.
    EXPECT_EQ (ui.getProperty ("current_tab"), juce::var (0));
}

TEST (XmlPanelTest, AShowRequestInsideAMasterReappliesTheCurrentTab)
{
    BuiltControls built (writeMaster);
    auto* master = built.control<XmlMasterPanel> ("M");
    built.current ("ui/master").setProperty ("current_tab", 1, nullptr);

    // C asks to be shown while the stored tab is 1. The master's stored index wins, so B stays
    // visible and C stays hidden.
    built.send ("notify/show_C", {});
    EXPECT_EQ (visiblePages (*master), juce::Array<bool> (false, true, false));

    // Configured again and again: the address and the tab watcher stay single registrations.
    auto* c = built.control<XmlPanel> ("M/C");
    // Setting the property and setting it back are two separate changes, so the panel is
    // configured twice more before the registrations are counted.
    setGui (c->getDefinition(), "floating", true);
    setGui (c->getDefinition(), "floating", false);
    auto& router = built.processor.getRouter();
    EXPECT_EQ (router.getNumRegistrations (router.getMessageId ("notify/show_C")), 1);
    EXPECT_EQ (master->getDefinition().getWatchers().getNumPropertyWatchers(), 1);
}

TEST (XmlPanelTest, APanelOutsideAMasterShowsWhenAskedAndAContainerOnlyPanelPaintsNothing)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition panel (store.getDefinition(), "P", "panel");
                             place (panel, 0, 0, 100, 80);
                             // Starts hidden, so that the message is the only thing in this test
                             // that can make it visible.
                             panel.hide();
                             setGui (panel, "visible_message", "notify/show_P");
                             UiDefinition box (store.getDefinition(), "Box", "panel");
                             place (box, 0, 100, 100, 80);
                             setGui (box, "container_only", true); });
    auto* panel = built.control<XmlPanel> ("P");
    EXPECT_FALSE (panel->isVisible());
    built.send ("notify/show_P", {});
    EXPECT_TRUE (panel->isVisible());

    auto* box = built.control<XmlPanel> ("Box");
    EXPECT_FALSE (box->getTab().isVisible());
    const auto image = paintToImage (*box);
    // One sample lies in the middle and one at the left edge; zero alpha at both shows neither a
    // body nor an outline there.
    EXPECT_EQ (image.getPixelAt (50, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 5).getAlpha(), 0);
}

TEST (XmlPanelTest, APanelPaintsAShadedBodyWithAnOutlineAndTheBackgroundItsLines)
{
    BuiltControls built ([] (Store& store)
                         {
                             UiDefinition panel (store.getDefinition(), "P", "panel");
                             place (panel, 0, 0, 200, 120);
                             UiDefinition back (store.getDefinition(), "Back", "plugin_background");
                             place (back, 0, 0, 300, 200); });
    const auto panelImage = paintToImage (*built.control<XmlPanel> ("P"));
    // The expected body colour near the top: the base colour at 0.6 of its brightness, about 28
    // for the strongest channel. A difference of 4 is allowed, since the shading has already begun
    // by y = 20.
    const auto fill = juce::Colour (0xff2e2d2c).withMultipliedBrightness (0.6f);
    EXPECT_TRUE (isNear (panelImage.getPixelAt (100, 20), fill, 4)) << panelImage.getPixelAt (100, 20).toString();
    EXPECT_LT (panelImage.getPixelAt (100, 110).getBrightness(), panelImage.getPixelAt (100, 20).getBrightness());
    // Two reductions multiply to 0.48, so the grey of 160 becomes about 77. The wide tolerance of
    // 40 used with it leaves room for the edge pixel being blended with the body.
    const auto outline = juce::Colour (0xffa0a0a0).withMultipliedBrightness (0.6f).withMultipliedBrightness (0.8f);
    EXPECT_GT (panelImage.getPixelAt (100, 119).getBrightness(), fill.getBrightness()) << "the outline along the bottom";
    EXPECT_TRUE (isNear (panelImage.getPixelAt (199, 60), outline, 40)) << panelImage.getPixelAt (199, 60).toString();
    // The bottom left pixel lies outside the curve of the corner, at least partly, so it can't be
    // fully opaque.
    EXPECT_EQ (panelImage.getPixelAt (0, 119).getAlpha() < 255, true) << "rounded corners";

    auto* background = built.control<XmlPluginBackground> ("Back");
    const auto image = paintToImage (*background);
    // Samples a line near the top and the plain background a few pixels below it; the required
    // difference of 0.05 keeps ordinary shading from passing as a line.
    const auto line = image.getPixelAt (150, 5);
    const auto under = image.getPixelAt (150, 12);
    EXPECT_GT (line.getBrightness(), under.getBrightness() + 0.05f) << line.toString() << " " << under.toString();
    // The matching line near the bottom of the 200 pixel height, compared with the background just
    // above it.
    EXPECT_GT (image.getPixelAt (150, 194).getBrightness(), image.getPixelAt (150, 188).getBrightness());
    EXPECT_LT (image.getPixelAt (1, 100).getBrightness(), image.getPixelAt (20, 100).getBrightness()) << "a shaded edge";
    EXPECT_GT (image.getPixelAt (150, 50).getBrightness(), image.getPixelAt (150, 150).getBrightness()) << "darker downwards";
}
} // namespace vesk::test
