#include "ViewportTestSupport.h"

#include <PanelsTestSupport.h>

#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/TopBar/XmlTopBar.h>
#include <Source/Visualiser/OscilloscopeArea.h>
#include <vesk_plugin/common/LookAndFeelVK.h>

namespace
{
class EditorPictureTest : public editor_test::EditorFixture
{
};

using Rect = juce::Rectangle<int>;

juce::uint32 argb (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

bool isYellow (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 60;
}

int countYellow (const juce::Image& image, Rect area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isYellow (image.getPixelAt (x, y)) ? 1 : 0;

    return count;
}
} // namespace

// The editor painted as the software renderer paints its window, probed from its corner; the
// visualiser's OpenGL surface is not part of such a paint (its rings are probed on screen).
TEST_F (EditorPictureTest, At720ThePanelsLieWhereTheEditorPlacesThem)
{
    editor_test::OpenEditor e;
    auto& v = *e.view;
    const auto image = sonaplex::test::paintToImage (*e.editor);
    ASSERT_EQ (image.getBounds(), Rect (0, 0, 720, 625));

    // The top bar (5, 2, 710, 23): its dark frame inside, the editor's black around it.
    XmlTopBar* topBar = nullptr;

    for (const auto& control : e.editor->getBuilder().getControls())
        if (auto* candidate = dynamic_cast<XmlTopBar*> (control.get()))
            topBar = candidate;

    ASSERT_NE (topBar, nullptr);
    EXPECT_EQ (e.inEditor (*topBar), Rect (5, 2, 710, 23));
    EXPECT_EQ (argb (image, 8, 12), 0xff0c0c0cu);
    EXPECT_EQ (argb (image, 300, 20), 0xff0c0c0cu);
    EXPECT_EQ (argb (image, 2, 12), 0xff000000u);
    EXPECT_EQ (argb (image, 717, 12), 0xff000000u);

    // The yellow title in (20, 45, 432, 37) on the top panel's gradient, which darkens across.
    EXPECT_EQ (e.inEditor (v.getTopPanel()), Rect (0, 25, 720, 75));
    EXPECT_GT (countYellow (image, {20, 45, 432, 37}), 1500);
    EXPECT_EQ (countYellow (image, {452, 45, 260, 37}), 0);
    EXPECT_EQ (argb (image, 20, 45), 0xff232a33u);
    EXPECT_EQ (argb (image, 600, 60), 0xff1f262eu);

    // The pad's handle at (180, 288), the pad beside it.
    EXPECT_EQ (argb (image, 180, 288), 0xffffff00u);
    EXPECT_FALSE (isYellow (image.getPixelAt (170, 288)));

    // The mute toggles of voices 0 and 3 from (31, 114) and (192, 441): their grey speakers.
    auto& pad = v.getAudioControlsView().getXYPadControlsView();
    EXPECT_EQ (e.inEditor (pad.getMuteButton (0)).getTopLeft(), juce::Point<int> (31, 114));
    EXPECT_EQ (e.inEditor (pad.getMuteButton (3)).getTopLeft(), juce::Point<int> (192, 441));
    EXPECT_EQ (argb (image, 41, 125), 0xff8d959eu);
    EXPECT_EQ (argb (image, 202, 450), 0xff8d959eu);

    // The visualiser's area (360, 139, 360, 327), black around its OpenGL surface.
    EXPECT_EQ (e.inEditor (v.getOscilloscope()), Rect (360, 139, 360, 327));
    EXPECT_EQ (argb (image, 365, 145), 0xff000000u);

    // The master tabs (360, 466, 360, 159): the tab buttons' face, the panel below.
    EXPECT_EQ (e.inEditor (v.getMasterTabs()), Rect (360, 466, 360, 159));
    EXPECT_EQ (argb (image, 370, 475), 0xff353a40u);
    EXPECT_EQ (argb (image, 600, 620), 0xff15191eu);
}

TEST_F (EditorPictureTest, TheDynamicInputPanelWidensThePictureTo1080)
{
    editor_test::OpenEditor e;
    e.view->getLibraryTopBar().getDynamicInputButton().setToggleState (true, juce::sendNotificationSync);
    const auto image = sonaplex::test::paintToImage (*e.editor);
    ASSERT_EQ (image.getBounds(), Rect (0, 0, 1080, 625));

    EXPECT_EQ (e.inEditor (e.view->getDynamicInputPanel()), Rect (720, 100, 360, 525));
    EXPECT_EQ (argb (image, 721, 300), 0xff1d232au);
    EXPECT_EQ (argb (image, 1070, 615), 0xff161b22u);
    // The top bar and top panel span the width; the left part is as at 720.
    EXPECT_EQ (argb (image, 1000, 60), argb (image, 600, 60));
    EXPECT_EQ (argb (image, 180, 288), 0xffffff00u);
}

TEST_F (EditorPictureTest, TheFourTabLabelsFitTheirTabsOnOneLineAt720)
{
    editor_test::OpenEditor e;
    auto& v = *e.view;
    const auto image = sonaplex::test::paintToImage (*e.editor);

    std::vector<juce::TabBarButton*> tabs;
    for (auto* bar : {&v.getAudioControlsView().getVoiceTabs (0).getTabbedButtonBar(), &v.getMasterTabs().getTabbedButtonBar()})
        for (int i = 0; i < bar->getNumTabs(); ++i)
            tabs.push_back (bar->getTabButton (i));

    juce::StringArray labels;
    for (auto* tab : tabs)
        labels.add (tab->getButtonText());
    ASSERT_EQ (labels, juce::StringArray ({"Voice Controls", "Transient Controls", "Master Controls", "Master Dynamics"}));

    for (auto* tab : tabs)
    {
        SCOPED_TRACE (tab->getButtonText());
        const auto area = tab->getActiveArea().toFloat();
        const auto layout = vesk::LookAndFeelVK::layoutTabText (tab->getButtonText(), area.getWidth(), area.getHeight(), juce::Colours::white);
        EXPECT_EQ (layout.getNumLines(), 1);
        EXPECT_LE (layout.getHeight(), area.getHeight());
        ASSERT_GT (layout.getNumLines(), 0);
        EXPECT_LE (layout.getLine (0).getLineBoundsX().getLength(), area.getWidth());
        ASSERT_GT (layout.getLine (0).runs.size(), 0);
        EXPECT_GE (layout.getLine (0).runs[0]->font.getHeight(), 0.6f * area.getHeight() - 0.01f) << "the bar gives every label its full size";

        // Painted: the label's light pixels lie in one band inside the tab, clear of its top and
        // bottom rows (a second line would be cut off there).
        const auto bounds = e.editor->getLocalArea (tab, tab->getLocalBounds());
        int top = -1, bottom = -1, lightRows = 0;
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        {
            auto light = false;
            for (int x = bounds.getX(); x < bounds.getRight() && !light; ++x)
                light = image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f;

            if (light)
            {
                top = top < 0 ? y : top;
                bottom = y;
                ++lightRows;
            }
        }

        ASSERT_GE (top, 0) << "no label drawn";
        EXPECT_GT (top, bounds.getY() + 1);
        EXPECT_LT (bottom, bounds.getBottom() - 2);
        EXPECT_EQ (lightRows, bottom - top + 1) << "one line of text";
        EXPECT_LE (bottom - top + 1, (int) (0.6f * area.getHeight()) + 2);
    }
}
