/*
 * Tests the plugin's look-and-feel by painting small components and reading pixels, and by asking
 * it for fonts and faces. Most tests hold it through a shared pointer of their own, which makes it
 * on first use and frees it with the last holder, so that no instance outlives its test. The
 * instance-count test depends on this. Tests that make it the process's default also clear JUCE's
 * typeface cache, before their lookups and after them. The alert tests need a display and are
 * skipped without one.
 */
#include "ToolkitTestSupport.h"

#include <vesk_plugin/common/LookAndFeelVK.h>
#include <vesk_plugin/ui/ColoursVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

#include <platform/EmbeddedFaceLookAndFeel.h>

#include <TestEnvironment.h>
#include <WaitLimit.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::test
{
namespace
{
    using Face = sonaplex::platform::EmbeddedFaces::Face;

    // Blending rounds differently from Colour arithmetic by one step at most.
    bool isClose (juce::Colour a, juce::Colour b)
    {
        // The channels are bytes that widen to int before the subtraction, so a difference may be
        // negative without wrapping. The alpha has to match exactly.
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 && std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
    }

    // Lends the look to the component for one paint only, so the component holds no pointer to it
    // afterwards.
    juce::Image paintWith (juce::LookAndFeel& lookAndFeel, juce::Component& component)
    {
        component.setLookAndFeel (&lookAndFeel);
        auto image = paintToImage (component);
        component.setLookAndFeel (nullptr);
        return image;
    }
} // namespace

TEST (LookAndFeelVKTest, ToggleIsYellowWithABrightBorderWhenOnAndDarkGreyWhenOff)
{
    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;

    const struct
    {
        bool on;
        juce::uint32 fill, border;
    } cases[] = {{true, 0xffffff00, 0xffe0e0e0}, {false, 0xff555555, 0xff202020}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.on);
        juce::ToggleButton toggle;
        toggle.setSize (40, 20);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintWith (*lookAndFeel, toggle);

        // This point and the next mirror each other in the 40 by 20 toggle, near opposite corners
        // but inside the border, so the fill has to reach across.
        EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), c.fill);
        EXPECT_EQ (image.getPixelAt (36, 16).getARGB(), c.fill);

        // The middle of each side is sampled, and the corners are left out.
        for (const auto& edge : {juce::Point<int> (0, 10), juce::Point<int> (39, 10), juce::Point<int> (20, 0), juce::Point<int> (20, 19)})
            EXPECT_EQ (image.getPixelAt (edge.x, edge.y).getARGB(), c.border) << edge.toString();
    }
}

TEST (LookAndFeelVKTest, PopupMenuHasAScanLineEveryThirdRow)
{
    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    const auto background = juce::Colour (0xff242e3a);
    const auto scanLine = background.withMultipliedBrightness (0.9f);
    const auto outline = juce::Colours::lightgrey.withAlpha (0.2f);

    // A height of 1 is the smallest menu: it has row 0 only, and the loop over inner rows does not
    // run.
    for (const int height : {1, 10})
    {
        SCOPED_TRACE (height);
        juce::Image image (juce::Image::ARGB, 30, height, true);
        {
            juce::Graphics g (image);
            lookAndFeel->drawPopupMenuBackground (g, 30, height);
        }

        // Row 0 also carries the outline; inner columns of the other rows show only the texture.
        EXPECT_TRUE (isClose (image.getPixelAt (15, 0), scanLine.overlaidWith (outline)));

        // The last row is left out as well as row 0. With a height of 10 this covers rows 1 to 8,
        // of which 3 and 6 are scan lines.
        for (int y = 1; y < height - 1; ++y)
            EXPECT_EQ (image.getPixelAt (15, y), y % 3 == 0 ? scanLine : background) << "row " << y;
    }
}

TEST (LookAndFeelVKTest, TextButtonFontGrowsWithTheButtonUpToFifteen)
{
    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    juce::TextButton button;

    // The font is nine tenths of the button's height, capped at 15: 10 gives 9, 16 gives 14.4, and
    // 30 would give 27 but stops at 15.
    const struct
    {
        int buttonHeight;
        float fontHeight;
    } cases[] = {{10, 9.0f}, {16, 14.4f}, {30, 15.0f}};

    for (const auto& c : cases)
    {
        const auto font = lookAndFeel->getTextButtonFont (button, c.buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight) << c.buttonHeight;
        EXPECT_EQ (font.getTypefaceName(), "Segoe UI");
        EXPECT_TRUE (font.isBold());
    }
}

// Alert windows lay themselves out on a monitor: this runs under Xvfb (Toolkit.DisplayTestsUnderXvfb).
TEST (LookAndFeelVKDisplayTest, AlertShowsTheWordmarkOnlyWithAnIcon)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;

    // Draws the same alert with only the icon type changed, so a difference in the count comes
    // from the icon setting.
    const auto countBrightPixels = [&] (juce::MessageBoxIconType icon)
    {
        juce::AlertWindow alert ("Title", "A message", icon);
        alert.setLookAndFeel (&lookAndFeel.get());
        alert.setSize (400, 160);
        // Left empty, so that no text adds bright pixels of its own.
        juce::TextLayout layout;
        juce::Image image (juce::Image::ARGB, 400, 160, true);
        {
            juce::Graphics g (image);
            lookAndFeel->drawAlertBox (g, alert, {10, 60, 380, 60}, layout);
        }
        alert.setLookAndFeel (nullptr);

        // The unscaled wordmark sits in the top right corner, away from the icon and the text.
        int bright = 0;
        // Covers the top right 150 by 23 pixels, the wordmark's size, without row 0 and column 399
        // at the window's edge.
        for (int y = 1; y < 23; ++y)
            for (int x = 400 - 150; x < 399; ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

        return bright;
    };

    EXPECT_EQ (countBrightPixels (juce::MessageBoxIconType::NoIcon), 0);
    EXPECT_GT (countBrightPixels (juce::MessageBoxIconType::WarningIcon), 50);
    EXPECT_GT (countBrightPixels (juce::MessageBoxIconType::InfoIcon), 50);
}

// The stand-alone program's notice at its close, laid out by the alert window itself: no pixel of
// its title or text lies on a light drawing (the wordmark is white, the text a dimmer grey, the
// icon and the background dark). The text's pixels are those that differ once its colour is clear.
TEST (LookAndFeelVKDisplayTest, AlertTitleAndTextAreNeverDrawnOver)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs an X display";

    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    const juce::String messages[] = {
        "This session is not saved yet: the disk holding \"/home/user/.config/Vantric/Sonaplex Pro/Sonaplex Pro.settings\" has not answered within a second. "
        "Should the write end while this shows, the program ends by itself, saying so if it failed. Closed now, the program ends without it.",
        "Short.",
    };
    // The short title stays clear of the corner and the long one reaches for it. Together with the
    // long and the short message this makes four windows of different layout.
    const juce::String titles[] = {"Session not saved", "A title long enough to reach the top right corner of its notice, where the wordmark goes"};

    for (const auto& title : titles)
    {
        for (const auto& message : messages)
        {
            SCOPED_TRACE (title + " / " + message.substring (0, 20));
            // The alert lays its text out, in its colour, as its look is set.
            const auto snapshot = [&] (bool showsText)
            {
                // A new window for each picture, alike except for the text's colour. The layout is
                // then the same in both, and a pixel that differs belongs to the text.
                juce::AlertWindow alert (title, message, juce::MessageBoxIconType::WarningIcon);
                if (!showsText)
                    alert.setColour (juce::AlertWindow::textColourId, juce::Colours::transparentBlack);
                alert.setLookAndFeel (&lookAndFeel.get());
                alert.addButton ("Close", 1);
                const auto image = alert.createComponentSnapshot (alert.getLocalBounds());
                alert.setLookAndFeel (nullptr);
                return image;
            };
            const auto withText = snapshot (true);
            const auto withoutText = snapshot (false);
            // The pictures are compared pixel by pixel, which means something only if both have
            // the same size.
            ASSERT_EQ (withText.getBounds(), withoutText.getBounds());
            ASSERT_GT (withText.getWidth(), 100);

            int textPixels = 0;
            int drawnOver = 0;
            for (int y = 0; y < withText.getHeight(); ++y)
            {
                for (int x = 0; x < withText.getWidth(); ++x)
                {
                    // What lies beneath the text at this point, taken from the picture in which
                    // the text is transparent.
                    const auto under = withoutText.getPixelAt (x, y);
                    if (withText.getPixelAt (x, y) == under)
                        continue;
                    ++textPixels;
                    // The smallest channel has to exceed 0x90 for a pixel to count as light. White
                    // passes with 0xff, while a pure yellow has a blue of 0 and does not, however
                    // bright it looks.
                    const auto darkest = juce::jmin (under.getRed(), under.getGreen(), under.getBlue());
                    drawnOver += darkest > 0x90 ? 1 : 0;
                }
            }
            // Without a least number of text pixels, a window that drew no text would pass the
            // next check.
            EXPECT_GT (textPixels, 200);
            EXPECT_EQ (drawnOver, 0) << "of " << textPixels << " pixels of the title and text";
        }
    }
}

TEST (LookAndFeelVKTest, FontNamesResolveToTheEmbeddedFaces)
{
    const juce::SharedResourcePointer<LookAndFeelVK> lookAndFeel;
    const auto& assets = lookAndFeel->getAssets();
    const auto& faces = assets.getFaces();

    // The face follows from the font's name and style together: the default name gives the regular
    // face when plain and the bold one when bold, and the monospaced names share a single face.
    const struct
    {
        juce::Font font;
        juce::Typeface::Ptr expected;
    } cases[] = {
        {lookAndFeel->getStandardFont(), faces.get (Face::robotoBold)},
        {juce::Font (12.0f), faces.get (Face::robotoRegular)},
        {juce::Font (12.0f, juce::Font::bold), faces.get (Face::robotoBold)},
        {juce::Font ("Monaco", 12.0f, juce::Font::plain), faces.get (Face::dejaVuSansMono)},
        {juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain), faces.get (Face::dejaVuSansMono)},
        {juce::Font ("DIN Medium", 13.0f, juce::Font::plain), faces.get (Face::robotoMedium)},
        {juce::Font ("FontAwesome", 14.0f, juce::Font::plain), assets.flaticon},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName());
        ASSERT_NE (c.expected, nullptr);
        // Compares the pointers, not the names: the look has to hand out the very face object that
        // the assets hold.
        EXPECT_EQ (lookAndFeel->getTypefaceForFont (c.font), c.expected);
    }

    // The name is matched by case, so the lower-case spelling does not lead to the icon face.
    EXPECT_NE (lookAndFeel->getTypefaceForFont (juce::Font ("fontawesome", 14.0f, juce::Font::plain)), assets.flaticon);

    // As JUCE resolves fonts while the look-and-feel is the process's default.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel.get());
    // Faces that JUCE resolved earlier stay in its cache and would be returned without asking the
    // new default look.
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (juce::Font ("Monaco", 12.0f, juce::Font::plain).getTypefacePtr()->getName(), "DejaVu Sans Mono");
    EXPECT_EQ (lookAndFeel->getStandardFont().getTypefacePtr()->getName(), "Roboto");
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "Roboto");
    // The default is reset while the look still exists, and the cache is emptied so that later
    // tests do not meet faces resolved through it.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

TEST (LookAndFeelVKTest, SharedFontQueriesMakeAndFreeALookAndFeelOnlyWhenNoneIsHeld)
{
    // Holds only if nothing else in the process keeps an instance at this point. A shared pointer
    // in a static or a fixture would break the counts below.
    ASSERT_EQ (LookAndFeelVK::getNumLiveInstances(), 0);

    // The argument is added to a base height of 13.5: 1.5 gives 15, 0 gives 13.5 and -2 gives
    // 11.5.
    const auto font = getSharedStandardFont (1.5f);
    EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
    EXPECT_EQ (LookAndFeelVK::getNumLiveInstances(), 0) << "made and freed around the query";
    EXPECT_EQ (EmbeddedAssets::getNumLiveInstances(), 0) << "the assets go with it";

    {
        // Held in a block of its own, so that the release at its end can be checked as well.
        const juce::SharedResourcePointer<LookAndFeelVK> held;
        EXPECT_FLOAT_EQ (getSharedStandardFont (0.0f).getHeight(), 13.5f);
        EXPECT_FLOAT_EQ (getSharedStandardFont (-2.0f).getHeight(), 11.5f);
        EXPECT_EQ (LookAndFeelVK::getNumLiveInstances(), 1) << "the held one is reused";
        EXPECT_EQ (EmbeddedAssets::getNumLiveInstances(), 1);
    }

    EXPECT_EQ (LookAndFeelVK::getNumLiveInstances(), 0);
    EXPECT_EQ (EmbeddedAssets::getNumLiveInstances(), 0);
}

TEST (LookAndFeelVKTest, InsetBevelIsDarkAboveAndLeftAndLightBelowAndRight)
{
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (ColoursVK::background);
        // The rectangle runs from 2 to 18 on both axes. The dark sides are sampled at 2 and the
        // light ones at 18, with 10 as the middle of each side.
        drawInsetBevel (g, {2.0f, 2.0f, 16.0f, 16.0f}, 2.0f);
    }

    const auto darker = [&] (int x, int y)
    { return image.getPixelAt (x, y).getBrightness() < ColoursVK::background.getBrightness(); };
    const auto lighter = [&] (int x, int y)
    { return image.getPixelAt (x, y).getBrightness() > ColoursVK::background.getBrightness(); };

    EXPECT_TRUE (darker (10, 2));
    EXPECT_TRUE (darker (2, 10));
    EXPECT_TRUE (lighter (18, 10));
    EXPECT_TRUE (lighter (10, 18));
    // The bevel changes the edges only and leaves the inside as it was filled.
    EXPECT_EQ (image.getPixelAt (10, 10), ColoursVK::background);
}
// JUCE's own face lookup first opens every file in the user's font folders: a stalled home would
// hold whoever draws the first text. A named pipe there stands for the stalled disk: opening it
// waits for a writer that never comes.
TEST (LookAndFeelVKTest, TextOfEveryFaceIsDrawnWithoutReadingTheUsersFontsFolder)
{
    // XDG_DATA_HOME has to name a folder the test may write to, because the fonts folder and the
    // pipe are created in it.
    const auto fonts = juce::File (juce::String (std::getenv ("XDG_DATA_HOME"))).getChildFile ("fonts");
    ASSERT_TRUE (fonts.createDirectory());
    const auto stalled = fonts.getChildFile ("stalled.ttf");
    ::unlink (stalled.getFullPathName().toRawUTF8());
    // Making a pipe fails if the name is already taken, which is why a leftover from an
    // interrupted run is removed first.
    ASSERT_EQ (::mkfifo (stalled.getFullPathName().toRawUTF8(), 0600), 0);

    // Names the look maps itself, one that should exist nowhere, and JUCE's own default names. The
    // unknown one matters most, since a failed match is what could send JUCE searching through the
    // font folders.
    const juce::StringArray names {"Segoe UI", "DIN Medium", "Monaco", "FontAwesome", "Some Font Nobody Has",
                                   juce::Font::getDefaultSansSerifFontName(), juce::Font::getDefaultSerifFontName(),
                                   juce::Font::getDefaultMonospacedFontName()};

    // Makes the given look the process's default and draws with every name in plain and bold,
    // returning how many lookups gave a face. The cache is cleared first, so that the names are
    // resolved through this look and not answered from an earlier run.
    const auto drawEveryFace = [&] (juce::LookAndFeel& lookAndFeel)
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        int drawn = 0;

        for (const auto& name : names)
            for (const auto style : {juce::Font::plain, juce::Font::bold})
            {
                juce::Graphics g (image);
                g.setFont (juce::Font (name, 14.0f, style));
                g.drawSingleLineText (juce::String::fromUTF8 ("Grain \xef\x80\x81"), 2, 16);
                drawn += lookAndFeel.getTypefaceForFont (g.getCurrentFont()) != nullptr ? 1 : 0;
            }

        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
        return drawn;
    };

    // Runs on a thread of its own, so that a blocked open stalls that thread and leaves the test
    // able to time out. The async policy is needed: a deferred task would not start until its
    // result was asked for.
    auto drawing = std::async (std::launch::async, [&]
    {
        const juce::SharedResourcePointer<LookAndFeelVK> framework;
        sonaplex::platform::EmbeddedFaceLookAndFeel program;
        // Each call restores the default look and clears the cache before it returns, so the order
        // in which the two run does not matter.
        return drawEveryFace (framework.get()) + drawEveryFace (program);
    });

    // The result is only noted here, because failing at once would leave the thread stuck: the
    // future's destructor waits for it. The pipe has to be released first. Its non-blocking open
    // for writing fails instead of waiting when nobody is reading.
    const auto finished = drawing.wait_for (std::chrono::milliseconds (sonaplex::test::waitLimitMs)) == std::future_status::ready;

    // A reader stuck on the pipe is let go (it sees an empty file), so that the test ends either way.
    if (! finished)
        if (const auto writer = ::open (stalled.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
            ::close (writer);

    EXPECT_TRUE (finished) << "the text waited on the fonts folder";
    // Waits for the thread to end, so the pipe is removed only after it. Two looks, eight names
    // and two styles make 32 lookups, each of which has to give a face.
    EXPECT_EQ (drawing.get(), 2 * names.size() * 2);
    ::unlink (stalled.getFullPathName().toRawUTF8());
}
} // namespace vesk::test
