/*
 * Checks the builder's panels as live JUCE components: skins and font, name entry, message windows
 * and the folder drop zone. Each test drives its subject by direct calls or simulated clicks, then
 * compares bounds, text or painted pixels with what is expected. Some work is left to a later
 * message, so the order of acting, pumping messages and checking matters. Message windows are made
 * with a bare new and attach themselves to the given parent; the tests get rid of them through OK
 * or deleteOpenWindows. laidOutHeight measures text apart from the window and is the yardstick for
 * its sizing.
 */
#include "AppTestSupport.h"
#include "MessagePump.h"
#include "TestEnvironment.h"

#include <corpusmaker/app/AnalysingPopUp.h>
#include <corpusmaker/app/CorpusmakerResources.h>
#include <corpusmaker/app/ErrorWindow.h>
#include <corpusmaker/app/FolderChooserArea.h>
#include <corpusmaker/app/SettingsAreaLAF.h>
#include <corpusmaker/engine/BuildMessages.h>
#include <gtest/gtest.h>
#include <platform/SystemFontGlyphs.h>

#include <cmath>
#include <thread>

using corpusmaker::AnalysingPopUp;
using corpusmaker::CorpusmakerResources;
using corpusmaker::test::TestWindow;

namespace
{
// The height of the message laid out word by word in the message window's text width (270, less
// a margin of 5 each side), every line whole.
int laidOutHeight (const juce::String& message, int width = 270)
{
    // The margins take 10 off the width, so 270 lays out in 260. The bounding box spans all
    // glyphs, whitespace included, and is rounded up so that a fraction of a pixel counts as a
    // whole one.
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (CorpusmakerResources::getFont (14.0f), message, 0.0f, 0.0f, static_cast<float> (width - 10), juce::Justification::horizontallyCentred);
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getHeight()));
}

// Differing bounds end the comparison at once, which also keeps the loops from reading b outside
// its size.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (CorpusmakerPanelsTest, SkinsHaveTheirSizesAndTheFontIsEmbedded)
{
    using Skin = CorpusmakerResources::Skin;
    // Sizes differ even within a pair: toggleOff is one pixel taller than toggleOn. The 62 x 22 of
    // smallButton is also what the button bounds in the later tests expect.
    const struct
    {
        Skin skin;
        int width, height;
    } cases[] = {{Skin::smallButton, 62, 22}, {Skin::smallButtonDown, 62, 22}, {Skin::wideButton, 122, 23}, {Skin::wideButtonDown, 122, 23}, {Skin::toggleOn, 22, 22}, {Skin::toggleOff, 22, 23}, {Skin::header, 360, 80}, {Skin::logo, 328, 40}, {Skin::separator, 360, 4}, {Skin::dropZone, 360, 107}, {Skin::rateBackground, 360, 260}, {Skin::thumbnailBackground, 360, 83}, {Skin::bottomBox, 360, 84}, {Skin::popupBox, 171, 110}, {Skin::barEmpty, 139, 20}, {Skin::barFull, 139, 20}};
    for (const auto& c : cases)
    {
        // The image stays held while the pointers are compared below, so an equal address cannot
        // be a freed block that was handed out again.
        const auto image = CorpusmakerResources::getSkin (c.skin);
        EXPECT_EQ (image.getWidth(), c.width) << static_cast<int> (c.skin);
        EXPECT_EQ (image.getHeight(), c.height) << static_cast<int> (c.skin);
        // Served from the cache: the same pixels object each time.
        EXPECT_EQ (CorpusmakerResources::getSkin (c.skin).getPixelData(), image.getPixelData());
    }

    EXPECT_GT (CorpusmakerResources::getFontDataSize(), 10000);
    const auto typeface = CorpusmakerResources::getTypeface();
    // An assertion rather than an expectation, because the next line dereferences the typeface.
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().containsIgnoreCase ("Roboto")) << typeface->getName();
}

TEST (CorpusmakerPanelsTest, ToggleShowsOnlyItsImageAndPressedButtonShowsPressedSkin)
{
    // Declared before the toggle so that it outlives it: the toggle only refers to its look and
    // feel, and is detached from it once painted.
    corpusmaker::SettingsAreaLAF lookAndFeel;
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&lookAndFeel);
    // Far larger than the 22 x 22 image, so a label, a background or a stretched image would leave
    // pixels outside it.
    toggle.setBounds (0, 0, 100, 37);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto painted = corpusmaker::test::paintToImage (toggle);
    const auto onImage = CorpusmakerResources::getSkin (CorpusmakerResources::Skin::toggleOn);
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 100; ++x)
        {
            if (x >= 22 || y >= 22)
            {
                // Stops at the first stray pixel; a filled background would otherwise report 3700
                // - 484 = 3216 failures.
                ASSERT_EQ (painted.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
            }
        }
    EXPECT_TRUE (sameImage (painted.getClippedImage ({0, 0, 22, 22}).createCopy(), onImage));
    toggle.setLookAndFeel (nullptr);

    // Over and down: the pressed skin is drawn last, on top.
    juce::TextButton button;
    button.setBounds (0, 0, 122, 23);
    // Starts fully transparent, so every pixel found in it later was put there by
    // drawButtonBackground.
    juce::Image drawn (juce::Image::ARGB, 122, 23, true);
    {
        juce::Graphics g (drawn);
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, true, true);
    }
    const auto pressed = CorpusmakerResources::getSkin (CorpusmakerResources::Skin::wideButtonDown);
    const auto normal = CorpusmakerResources::getSkin (CorpusmakerResources::Skin::wideButton);
    // Only fully opaque pixels are compared, since translucent ones blend with whatever lies
    // beneath. The two counters keep the comparison meaningful: over half of the 122 x 23 = 2806
    // pixels must take part, and over half of those must differ between the skins, or drawing the
    // wrong one could go unnoticed.
    int opaque = 0;
    int differentFromNormal = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 122; ++x)
            if (pressed.getPixelAt (x, y).getAlpha() == 255)
            {
                ++opaque;
                EXPECT_EQ (drawn.getPixelAt (x, y), pressed.getPixelAt (x, y)) << x << "," << y;
                differentFromNormal += normal.getPixelAt (x, y) != pressed.getPixelAt (x, y) ? 1 : 0;
            }
    EXPECT_GT (opaque, 122 * 23 / 2);
    EXPECT_GT (differentFromNormal, opaque / 2);
}

TEST (CorpusmakerPanelsTest, NameFromFolderKeepsAllowedCharactersAndAtMost25)
{
    const struct
    {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/me/My Drums (2021)", "My Drums 2021"},
        {"/home/me/My Drums (2021)/", "My Drums 2021"},
        {"C:\\Sounds\\Kicks_01", "Kicks_01"},
        {"/x/A very long folder name of sounds here", "A very long folder name o"},
        {"/x/\xc3\xa9t\xc3\xa9-loops!", "tloops"},
    };
    for (const auto& c : cases)
    {
        // Read as UTF-8 explicitly, because the last path holds bytes beyond ASCII.
        const auto name = AnalysingPopUp::nameFromFolder (juce::String::fromUTF8 (c.path));
        EXPECT_EQ (name, juce::String (c.name)) << c.path;
        EXPECT_LE (name.length(), 25);
    }
}

TEST (CorpusmakerPanelsTest, NameEditorRefusesLongAndForbiddenInputAndButtonsMoveWithTheState)
{
    AnalysingPopUp popUp;
    popUp.setBounds (0, 102, 360, 625);
    auto& editor = popUp.getNameEditor();
    // The brackets are filtered out on insertion, which leaves the 10 characters "Drums 2021".
    editor.insertTextAtCaret ("Drums (2021)");
    sonaplex::test::pumpMessages (30); // the editor tells its listeners from a message
    EXPECT_EQ (popUp.getName(), "Drums 2021");
    // Only part of the 26 letters fits: 10 characters are there already, so 15 are taken and the
    // text ends at 25.
    editor.insertTextAtCaret ("abcdefghijklmnopqrstuvwxyz");
    sonaplex::test::pumpMessages (30);
    EXPECT_EQ (editor.getText().length(), 25);
    EXPECT_EQ (popUp.getName(), editor.getText());

    EXPECT_EQ (popUp.getLabel().getText(), corpusmaker::BuildMessages::libraryNameLabel);
    // The two 62 wide buttons with a gap of 4 are centred as a pair: (360 - 128) / 2 = 116, and
    // Cancel follows at 116 + 62 + 4 = 182.
    EXPECT_EQ (popUp.getStartButton().getBounds(), juce::Rectangle<int> (116, 225, 62, 22));
    EXPECT_EQ (popUp.getCancelButton().getBounds(), juce::Rectangle<int> (182, 225, 62, 22));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (110, 193, 140, 25));

    popUp.setState (AnalysingPopUp::creating);
    EXPECT_EQ (popUp.getLabel().getText(), corpusmaker::BuildMessages::creatingLibrary);
    // With Start hidden, Cancel is centred alone: (360 - 62) / 2 = 149.
    EXPECT_EQ (popUp.getCancelButton().getBounds(), juce::Rectangle<int> (149, 225, 62, 22));
    EXPECT_FALSE (popUp.getStartButton().isVisible());
    EXPECT_FALSE (editor.isVisible());

    // Progress from another thread never waits for the message thread, and is clamped.
    std::thread ([&]
                 { popUp.setProgress (150.0f); })
        .join();
    // No messages are pumped between the call and this check, so the clamped value must be
    // readable as soon as setProgress returns.
    EXPECT_EQ (popUp.getProgress(), 100.0f);
    popUp.setProgress (-3.0f);
    EXPECT_EQ (popUp.getProgress(), 0.0f);
}

TEST (CorpusmakerPanelsTest, MessageWindowSizesItsLabelByCharacters)
{
    juce::Component parent;
    parent.setSize (360, 625);
    // Lines are estimated at 34 characters each, so 70 characters give 70 / 34 + 1 = 3 lines. The
    // division rounds down and the 1 covers the remainder.
    const std::string seventy (70, 'x');
    auto* window = new corpusmaker::ErrorWindow (parent, seventy);
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (0, 212, 360, 523));
    // One pixel is added to the font height before the fraction is cut off, and the window must
    // size its lines by the same rule.
    const auto lineHeight = static_cast<int> (CorpusmakerResources::getFont (14.0f).getHeight() + 1.0f);
    EXPECT_EQ (window->getTextArea().getBounds(), juce::Rectangle<int> (45, 70, 270, 3 * lineHeight));
    EXPECT_EQ (window->getOkButton().getY() - window->getTextArea().getBottom(), 20);
    // The y is zeroed because it depends on the text height; the line above checks it relative to
    // the text area.
    EXPECT_EQ (window->getOkButton().getBounds().withY (0), juce::Rectangle<int> (149, 0, 62, 22));

    // OK hides at once and deletes the window from the next message.
    juce::Component::SafePointer<corpusmaker::ErrorWindow> safe (window);
    // The raw window pointer must not be used after this click. The SafePointer turns null when
    // the component is deleted, so it can still be asked.
    TestWindow::click (window->getOkButton());
    EXPECT_EQ (safe.getComponent(), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 0);

    // Windows still open when the parent goes are deleted with it.
    new corpusmaker::ErrorWindow (parent, "one");
    new corpusmaker::ErrorWindow (parent, "two");
    // Neither window was closed by its button, so this one call has to remove both.
    corpusmaker::ErrorWindow::deleteOpenWindows (parent);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST (CorpusmakerPanelsTest, ALongMessageKeepsItsButtonsInsideTheWindow)
{
    juce::Component parent;
    parent.setSize (360, 625);
    const auto lineHeight = static_cast<int> (juce::Font (corpusmaker::CorpusmakerResources::getTypeface()).withHeight (14.0f).getHeight() + 1.0f);
    // At the usual y of 212, 900 characters need at least 27 lines of 15 pixels, 405 in all, and
    // OK would end at 212 + 70 + 405 + 20 + 22 = 729, below the parent's 625. The window therefore
    // has to move up, and at 5000 characters it reaches the top.
    const struct
    {
        int characters;
        int expectedY; // -1: anywhere that keeps the buttons inside
    } cases[] = {{340, 212}, {900, -1}, {5000, 0}};
    for (const auto& c : cases)
    {
        const std::string message (static_cast<size_t> (c.characters), 'x');
        for (const auto question : {false, true})
        {
            // The longer constructor makes a question with two buttons and a callback for the
            // answer; the shorter one makes a plain message.
            auto* window = question ? new corpusmaker::ErrorWindow (parent, message, "SHOW", "CANCEL", [] (bool) {})
                                    : new corpusmaker::ErrorWindow (parent, message);
            if (c.expectedY >= 0)
            {
                EXPECT_EQ (window->getY(), c.expectedY) << c.characters;
            }
            EXPECT_LE (window->getY(), 212) << c.characters;
            for (auto* button : {&window->getOkButton(), &window->getNoButton()})
            {
                // A button that is not shown has no position worth checking.
                if (!button->isVisible())
                    continue;
                // Button bounds are relative to the window, so the window's position is added to
                // compare them with the parent.
                const auto inParent = button->getBounds() + window->getPosition();
                EXPECT_TRUE (parent.getLocalBounds().contains (inParent)) << c.characters << " " << inParent.toString();
                // The window's own bounds clip it as well.
                EXPECT_TRUE (window->getLocalBounds().contains (button->getBounds())) << c.characters << " " << button->getBounds().toString();
            }
            // The text area holds every line while it fits, else as many as fit above OK.
            const auto lines = c.characters / 34 + 1;
            // The larger of two measures counts: the 34 characters a line estimate and the real
            // layout, which can need more room.
            const auto needed = std::max (lines * lineHeight, laidOutHeight (juce::String (message)));
            // The limit is 625 - 90 - 22 - 10 = 503: the 90 matches the 70 above the text area
            // plus the gap of 20, then come the 22 high button and 10 left below it. 5000
            // characters ask for at least 148 * 15 = 2220 and so get 503.
            EXPECT_EQ (window->getTextArea().getHeight(), std::min (needed, 625 - 90 - 22 - 10)) << c.characters;
            EXPECT_EQ (window->getOkButton().getY() - window->getTextArea().getBottom(), 20);
            // Each round starts with a parent that has no windows left from the one before.
            corpusmaker::ErrorWindow::deleteOpenWindows (parent);
        }
    }
}

// A list of unreadable sounds, one line each, as a build reports it: however long, no line is cut.
// The text is as tall as it lays out; taller than the window holds above OK, it scrolls, and
// scrolled to its end it shows the list's last line.
TEST (CorpusmakerPanelsTest, MessageWindowShowsEveryLineOfAListOfAnyLength)
{
    juce::Component parent;
    parent.setSize (360, 625);
    const auto font = CorpusmakerResources::getFont (14.0f);

    // The counts run from a list that fits to one that cannot: 400 sounds make at least 402 lines
    // for 503 pixels.
    for (const auto count : {1, 2, 3, 8, 20, 60, 400})
    {
        juce::String message;
        message << count << " of your samples are unreadable and were left out:\n";
        for (int i = 1; i <= count; ++i)
            message << "kick " << i << ".wav: it is not a WAV, AIFF or Ogg Vorbis file.\n";
        message << "The last line.";
        SCOPED_TRACE (count);

        auto* window = new corpusmaker::ErrorWindow (parent, message.toStdString());
        auto& area = window->getTextArea();
        auto* text = area.getViewedComponent();
        // The text is the viewport's content and is dereferenced from here on, so a null one ends
        // the test.
        ASSERT_NE (text, nullptr);
        EXPECT_EQ (window->getMessage(), message);

        // Every line is inside the text, in the width it is shown at.
        EXPECT_GE (window->getTextHeight(), laidOutHeight (message, text->getWidth()));
        EXPECT_EQ (window->getTextHeight(), text->getHeight());

        const auto scrolls = text->getHeight() > area.getHeight();
        EXPECT_EQ (area.getVerticalScrollBar().isVisible(), scrolls);
        // Whether to scroll is judged at the full width of 270, with 2 pixels added to the laid
        // out height: 501 still fits the 503 available, 502 scrolls.
        EXPECT_EQ (scrolls, laidOutHeight (message, 270) + 2 > 625 - 90 - 22 - 10);
        EXPECT_TRUE (parent.getLocalBounds().contains (window->getOkButton().getBounds() + window->getPosition()));
        EXPECT_EQ (window->getOkButton().getY() - area.getBottom(), 20);

        // The text draws its last line, and the area scrolls far enough to show it.
        const auto lastLineBottom = laidOutHeight (message, text->getWidth()) + 1;
        // The snapshot is taken of the text component itself, so it also holds the lines scrolled
        // out of the area's view.
        const auto whole = text->createComponentSnapshot (text->getLocalBounds(), false);
        int ink = 0;
        // Searches a band one font height tall that ends at the last line's bottom; jmin keeps the
        // rows inside the image. Alpha above 100 leaves out the faint edges of the glyphs.
        for (int y = lastLineBottom - static_cast<int> (font.getHeight()); y < juce::jmin (whole.getHeight(), lastLineBottom); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                ink += whole.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
        // Asks for more than is possible on purpose: the viewport stops at its furthest position,
        // which must bring the last line into view.
        area.setViewPosition (0, text->getHeight());
        EXPECT_GE (area.getViewPositionY() + area.getHeight(), lastLineBottom);
        EXPECT_GT (ink, 40) << "the last line is not drawn";

        corpusmaker::ErrorWindow::deleteOpenWindows (parent);
    }
}

// Names in a script the embedded face lacks lay out as boxes until the machine's font for it is
// found (sonaplex::platform::SystemFontGlyphs); the window then fits itself to the wider text.
TEST (CorpusmakerPanelsTest, MessageWindowFitsItsTextAgainOnceTheMachineFontsGlyphsCome)
{
    juce::Component parent;
    parent.setSize (360, 625);
    // Names of 28 ideographs (Han, asked for nowhere else in this program), one a line: as boxes
    // each fits a line, in the machine's font each takes two.
    const auto drum = juce::String::fromUTF8 ("\xe9\xbc\x93");
    juce::String message ("12 of your samples are unreadable and were left out:\n");
    for (int i = 1; i <= 12; ++i)
        message << juce::String::repeatedString (drum, 28) << "\n";

    auto* window = new corpusmaker::ErrorWindow (parent, message.toStdString());
    // Taken before any message is pumped, so it is the height with boxes in place of the glyphs.
    const auto heightWithBoxes = window->getTextHeight();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                            { return sonaplex::platform::SystemFontGlyphs::isSettled(); },
                                            sonaplex::test::waitLimitMs));

    // Painted as the repaint the found glyphs bring paints it, the text lays out anew.
    auto& area = window->getTextArea();
    // Painting comes first because it is what makes the text lay out anew; the snapshot itself is
    // thrown away. Only then is the window's height compared with a fresh measurement.
    const auto fits = [&]
    {
        area.getViewedComponent()->createComponentSnapshot (area.getViewedComponent()->getLocalBounds(), false);
        return window->getTextHeight() >= laidOutHeight (message, area.getViewedComponent()->getWidth());
    };
    // Makes sure there is something to wait for: if the found glyphs needed no more height than
    // the boxes, the old layout would already satisfy the next check.
    ASSERT_GT (laidOutHeight (message, area.getViewedComponent()->getWidth()), heightWithBoxes) << "the glyphs take no more room than the boxes";
    // Polled while messages are pumped, as the window may need more than one round to follow its
    // text.
    EXPECT_TRUE (sonaplex::test::pumpUntil (fits, sonaplex::test::waitLimitMs));
    EXPECT_EQ (window->getOkButton().getY() - area.getBottom(), 20);
    EXPECT_TRUE (parent.getLocalBounds().contains (window->getOkButton().getBounds() + window->getPosition()));
    corpusmaker::ErrorWindow::deleteOpenWindows (parent);
}

TEST (CorpusmakerPanelsTest, DropZoneTakesExactlyOneExistingFolder)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile ("Sounds");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = temp.get().getChildFile ("a.wav");
    ASSERT_TRUE (file.create());

    sonaplex::test::QueuedPathChooser chooser;
    corpusmaker::FolderChooserArea area (chooser);
    // Exactly one path is wanted, and it must be absolute and name an existing folder. The same
    // folder given twice still counts as two.
    const struct
    {
        juce::StringArray files;
        bool wanted;
    } cases[] = {
        {{folder.getFullPathName()}, true},
        {{folder.getFullPathName(), folder.getFullPathName()}, false},
        {{file.getFullPathName()}, false},
        {{temp.get().getChildFile ("missing").getFullPathName()}, false},
        {{"relative/folder"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (area.isInterestedInFileDrag (c.files), c.wanted) << c.files.joinIntoString (",");

    // Calls the drop handler directly, without a real drag; the position 0, 0 plays no part in
    // what is checked.
    area.filesDropped ({folder.getFullPathName()}, 0, 0);
    EXPECT_EQ (area.getLabel().getText(), folder.getFullPathName());
    EXPECT_EQ (area.getFolderButton().getButtonText(), "CHANGE FOLDER");

    // A cancelled chooser changes nothing.
    TestWindow::click (area.getFolderButton());
    EXPECT_EQ (area.getLabel().getText(), folder.getFullPathName());
    // The whole list is compared, so it also shows that the chooser was opened just once, by the
    // click and not by the drop.
    EXPECT_EQ (chooser.titles, juce::StringArray ("Please select a folder to analyse"));
}
