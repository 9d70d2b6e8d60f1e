#include "ViewportTestSupport.h"

#include <PanelsTestSupport.h>

#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/TopBar/XmlTopBar.h>
#include <Source/Visualiser/OscilloscopeArea.h>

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
