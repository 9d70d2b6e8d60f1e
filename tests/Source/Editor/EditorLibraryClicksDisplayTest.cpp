// The editor on a real X display (the project's Xvfb runner), with libraries the analysis engine
// built from sonic-pi sounds before it opened: everything below is reached by mouse clicks at
// places in the editor's window, and each step is captured from the screen and probed where the
// main view puts the library top bar (360, 100) and the library view or file browser (360, 139).

#include "ScreenGrab.h"
#include "ViewportTestSupport.h"

#include <AudioTestLibraries.h>
#include <ExternalTools.h>
#include <TestEnvironment.h>

#include <Source/Constants/AppMessageId.h>
#include <Source/LibraryBrowser/FileBrowser.h>
#include <Source/LibraryBrowser/FileListItemButton.h>
#include <Source/LibraryBrowser/FileListView.h>
#include <Source/LibraryBrowser/LibraryList.h>
#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <Source/Visualiser/OscilloscopeArea.h>
#include <platform/ProductFolders.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using Rect = juce::Rectangle<int>;
using Point = juce::Point<int>;

const juce::Colour ground (0xff0f151a);
const juce::Colour frameLine (0xff404a57);
const juce::Colour selectedPanel (0xff6c859d);
const juce::Colour divider (0xff808080);

// Where the main view puts the library top bar and the library view, in the editor.
const Point topBarOrigin (360, 100);
const Point viewOrigin (360, 139);

bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** A second library the engine builds from two more sonic-pi sounds; named to sort first. */
const juce::String& secondLibraryName()
{
    static const juce::String name = [&]
    {
        const juce::String made ("Amen Choir");
        const auto media = sonaplex::test::getTestHome().getChildFile ("clicks media");
        media.createDirectory();

        for (const auto* sound : {"ambi_choir", "loop_amen"})
            sonaplex::audio::test::convertWithSox (sonaplex::test::sonicPiSample (sound), media.getChildFile (juce::String (sound) + ".wav"));

        return sonaplex::audio::test::buildLibrary (media, made, sonaplex::platform::getLibrariesFolder()).exists() ? made : juce::String();
    }();
    return name;
}

class EditorLibraryClicksDisplayTest : public editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "runs under the project's Xvfb runner (Editor.DisplayTestsUnderXvfb)";

        EditorFixture::SetUp();
    }
};

/** The editor on the desktop with its window up. */
struct ShownEditor : editor_test::OpenEditor
{
    ShownEditor()
    {
        // Prepared as a host prepares it: the voices load the libraries chosen at the rate of
        // the libraries' databases.
        processor.prepareToPlay (44100.0, blockSize);
        audio = std::thread ([this]
                             { playBlocks(); });
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        shown = sonaplex::test::pumpUntil ([this]
                                           { return editor->isShowing() && editor->getPeer() != nullptr; },
                                           sonaplex::test::waitLimitMs);
        sonaplex::test::pumpMessages (200);
    }

    ~ShownEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();

        stopAudio = true;
        audio.join();
    }

    /** The host's audio thread: silent blocks in real time (a voice's fades and loads follow them). */
    void playBlocks()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (!stopAudio)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (11));
        }
    }

    /** A left click at p in the editor, through its window's mouse handling. */
    void click (Point p)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto pos = p.toFloat();
        const auto source = juce::MouseInputSource::InputSourceType::mouse;
        const auto pressure = juce::MouseInputSource::defaultPressure;
        const auto orientation = juce::MouseInputSource::defaultOrientation;
        auto time = (juce::int64) juce::Time::currentTimeMillis();
        const juce::ModifierKeys none, left (juce::ModifierKeys::leftButtonModifier);

        juce::ModifierKeys::currentModifiers = none;
        peer->handleMouseEvent (source, pos, none, pressure, orientation, time);
        juce::ModifierKeys::currentModifiers = left;
        peer->handleMouseEvent (source, pos, left, pressure, orientation, time + 20);
        juce::ModifierKeys::currentModifiers = none;
        peer->handleMouseEvent (source, pos, none, pressure, orientation, time + 60);
        sonaplex::test::pumpMessages (100);
    }

    /** A click that chooses a library: the loading window shows (8008 true) until the voices
        have loaded it (8008 false). */
    void clickAndWaitForTheLoad (Point p)
    {
        editor_test::MessageRecorder loading (processor.getRouter(), AppMessageId::libraryLoading);
        click (p);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return loading.values.size() >= 2 && !(bool) loading.values.back(); },
                                                sonaplex::test::waitLimitMs))
            << loading.joined();
        EXPECT_TRUE ((bool) loading.values.front());
        sonaplex::test::pumpMessages (100);
    }

    /** The centre of a component, in the editor. */
    Point centreOf (juce::Component& c) { return inEditor (c).getCentre(); }

    /** What the editor's window shows on the screen now (transparent where it cannot be read). */
    juce::Image capture()
    {
        if (auto* peer = editor->getPeer())
            peer->performAnyPendingRepaintsNow();

        sonaplex::test::pumpMessages (50);
        const auto area = editor->getScreenBounds();
        const auto pixels = editor_test::grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        EXPECT_FALSE (pixels.empty()) << "the screen could not be read";

        if (pixels.size() == (size_t) (area.getWidth() * area.getHeight()))
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

        return image;
    }

    static constexpr int blockSize = 512;
    bool shown = false;
    std::atomic<bool> stopAudio{false};
    std::thread audio;
};

int tileIndex (LibraryList& list, const juce::String& name)
{
    for (int i = 0; i < list.getNumTiles(); ++i)
        if (list.getTile (i)->getButtonText() == name)
            return i;

    return -1;
}

/** The library view's face probed on a capture: its ground, its top and bottom lines, and which
    tile panels carry the selection colour. */
void expectLibraryListFace (const juce::Image& image, int numTiles, int selectedTile)
{
    EXPECT_EQ (image.getPixelAt (viewOrigin.x + 5, viewOrigin.y + 10), ground);

    for (const auto x : {0, 180, 359})
    {
        EXPECT_EQ (image.getPixelAt (viewOrigin.x + x, viewOrigin.y), frameLine) << x;
        EXPECT_EQ (image.getPixelAt (viewOrigin.x + x, viewOrigin.y + 400), frameLine) << x;
    }

    // The list sits in the view's viewport at (10, 21), one 67-high row per tile.
    for (int i = 0; i < numTiles; ++i)
    {
        const auto panel = image.getPixelAt (viewOrigin.x + 10 + 60, viewOrigin.y + 21 + 67 * i + 30);
        EXPECT_NE (image.getPixelAt (viewOrigin.x + 10 + 100, viewOrigin.y + 21 + 67 * i + 30), ground) << "tile " << i;

        if (i == selectedTile)
            EXPECT_EQ (panel, selectedPanel) << "tile " << i;
        else
            EXPECT_NE (panel, selectedPanel) << "tile " << i;
    }
}

/** The library top bar probed on a capture: its opaque, downwards darkening ground and the voice
    dots, the chosen one blue (none for -1). */
void expectLibraryTopBar (const juce::Image& image, int chosenVoice)
{
    EXPECT_EQ (image.getPixelAt (topBarOrigin.x + 200, topBarOrigin.y + 2).getAlpha(), 255);
    EXPECT_LT (image.getPixelAt (topBarOrigin.x + 200, topBarOrigin.y + 36).getBrightness(),
               image.getPixelAt (topBarOrigin.x + 200, topBarOrigin.y + 2).getBrightness());

    const Point dots[] = {{171, 11}, {188, 11}, {171, 28}, {188, 28}};

    for (int voice = 0; voice < 4; ++voice)
    {
        const auto dot = image.getPixelAt (topBarOrigin.x + dots[voice].x, topBarOrigin.y + dots[voice].y);

        if (voice == chosenVoice)
            EXPECT_GT (dot.getBlue(), dot.getRed() + 100) << "voice " << voice << ": " << dot.toString();
        else
            EXPECT_LT (std::abs ((int) dot.getBlue() - (int) dot.getRed()), 40) << "voice " << voice << ": " << dot.toString();
    }
}
} // namespace

TEST_F (EditorLibraryClicksDisplayTest, VoiceButtonsShowTheirVoicesListsAndALibraryOpensItsSounds)
{
    // Both libraries are on disk before the editor opens: its lists read the folder then.
    const auto& drums = sonaplex::audio::test::getRealLibrary();
    ASSERT_TRUE (drums.database.existsAsFile());
    const auto& choir = secondLibraryName();
    ASSERT_FALSE (choir.isEmpty());

    ShownEditor e;
    ASSERT_TRUE (e.shown);
    auto& v = *e.view;
    auto& pad = v.getAudioControlsView().getXYPadControlsView();

    // Voice 0's button: voice 0's list of both libraries (and the shop tile), none chosen yet.
    e.click (e.centreOf (pad.getVoiceButton (0)));
    ASSERT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    auto& list0 = v.getLibraryView (0).getView().getLibraryList();
    // The list looks at the libraries folder off the message thread as it opens.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !list0.isLookingForLibraries(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (e.inEditor (v.getLibraryView (0)), Rect (360, 139, 360, 486));
    EXPECT_EQ (e.inEditor (v.getLibraryTopBar()), Rect (360, 100, 360, 39));
    const auto choirTile = tileIndex (list0, choir);
    const auto drumsTile = tileIndex (list0, drums.name);
    ASSERT_EQ (list0.getNumTiles(), 3);
    ASSERT_EQ (choirTile, 0);
    ASSERT_EQ (drumsTile, 1);

    auto image = e.capture();
    expectLibraryListFace (image, 3, -1);
    expectLibraryTopBar (image, 0);
    EXPECT_FALSE (v.getOscilloscope().isVisible());

    // A click on the drums' tile gives voice 0 that library: its panel takes the selection colour.
    e.clickAndWaitForTheLoad (e.centreOf (*list0.getTile (drumsTile)));
    ASSERT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    EXPECT_EQ (list0.getSelectedLibraryName(), drums.name);
    EXPECT_EQ (pad.getVoiceButton (0).getButtonText(), drums.name);
    image = e.capture();
    expectLibraryListFace (image, 3, drumsTile);

    // Voice 2's button: voice 2's own list, in which nothing is chosen, and voice 2's dot.
    e.click (e.centreOf (pad.getVoiceButton (2)));
    ASSERT_EQ (v.getCurrentVoice(), 2);
    ASSERT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !v.getLibraryView (2).getView().getLibraryList().isLookingForLibraries(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (v.getLibraryView (2).isVisible());
    image = e.capture();
    expectLibraryListFace (image, 3, -1);
    expectLibraryTopBar (image, 2);

    // The choir's tile, then its open button: the file browser lists the choir's two sounds.
    auto& view2 = v.getLibraryView (2).getView();
    auto& list2 = view2.getLibraryList();
    e.clickAndWaitForTheLoad (e.centreOf (*list2.getTile (choirTile)));
    ASSERT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    EXPECT_TRUE (list2.getOpenButton (choirTile)->isShowing());
    image = e.capture();
    expectLibraryListFace (image, 3, choirTile);
    EXPECT_EQ (list2.getSelectedLibraryName(), choir);

    e.click (e.centreOf (*list2.getOpenButton (choirTile)));
    ASSERT_EQ (v.getLowerViewMode(), UIHolderViewport::sampleBrowserMode);
    auto& browser = view2.getFileBrowser();
    ASSERT_TRUE (browser.isShowing());
    EXPECT_EQ (e.inEditor (browser), Rect (360, 139, 360, 486));
    auto& sounds = browser.getSoundList();
    ASSERT_EQ (sounds.getNumShownRows(), 2);
    EXPECT_EQ (sounds.getRow (0)->getDisplayName(), "ambi_choir.wav");
    EXPECT_EQ (sounds.getRow (1)->getDisplayName(), "loop_amen.wav");
    EXPECT_EQ (sounds.getSelectedIndex(), 0);
    EXPECT_EQ (v.getLibraryTopBar().getLibraryLabel().getText(), choir);

    // The browser's face: the divider, the first of two strips selected, the bottom bar's line,
    // the selected sound's waveform above the controls and the full volume track.
    sonaplex::test::pumpMessages (300);
    image = e.capture();
    EXPECT_EQ (image.getPixelAt (viewOrigin.x + 100, viewOrigin.y + 144), divider);

    for (int i = 0; i < 2; ++i)
    {
        const auto inside = image.getPixelAt (viewOrigin.x + 5 + 250, viewOrigin.y + 149 + 35 * i + 2);

        if (i == 0)
            EXPECT_EQ (inside, selectedPanel);
        else
            EXPECT_NE (inside, selectedPanel);
    }

    // Below the two strips the list is empty: the browser's ground, no third strip.
    EXPECT_EQ (image.getPixelAt (viewOrigin.x + 5 + 250, viewOrigin.y + 149 + 35 * 2 + 2),
               image.getPixelAt (viewOrigin.x + 5 + 250, viewOrigin.y + 149 + 35 * 3 + 2));

    for (const auto x : {0, 180, 359})
        EXPECT_EQ (image.getPixelAt (viewOrigin.x + x, viewOrigin.y + 402), frameLine) << x;

    int bright = 0;

    for (int y = 0; y < 109; ++y)
        for (int x = 5; x < 5 + 349; ++x)
            bright += image.getPixelAt (viewOrigin.x + x, viewOrigin.y + y).getBrightness() > 0.6f ? 1 : 0;

    EXPECT_GT (bright, 1000) << "the waveform";
    EXPECT_EQ (image.getPixelAt (viewOrigin.x + 49 + 200, viewOrigin.y + 123), juce::Colour (0xffffffff));
    // Over the sounds the bar names the library instead of offering the voices.
    expectLibraryTopBar (image, -1);

    // Back: voice 2's list again, the choir chosen; voice 0's button: voice 0's list, the drums.
    e.click (e.centreOf (v.getLibraryTopBar().getBackButton()));
    ASSERT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    expectLibraryListFace (e.capture(), 3, choirTile);

    e.click (e.centreOf (pad.getVoiceButton (0)));
    ASSERT_EQ (v.getCurrentVoice(), 0);
    image = e.capture();
    expectLibraryListFace (image, 3, drumsTile);
    expectLibraryTopBar (image, 0);
}
