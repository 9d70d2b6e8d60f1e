#include "AppTestSupport.h"
#include "MessagePump.h"
#include "TestAudio.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

#include <filesystem>

// The window's message windows and questions, painted and answered as a user sees and answers them.

using corpusmaker::BuildMessages;
using corpusmaker::ErrorWindow;
using corpusmaker::LibraryBuilder;
using corpusmaker::test::Fixture;
using corpusmaker::test::TestWindow;

namespace
{
juce::Image paintWindow (juce::Component& content)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    juce::Graphics g (image);
    content.paintEntireComponent (g, true);
    return image;
}

// Whether the window shows the whole button: every row of its rectangle on the window changes
// when the button is left out of the painting.
testing::AssertionResult drawnWhole (juce::Component& content, juce::Button& button)
{
    const auto area = content.getLocalArea (&button, button.getLocalBounds());
    if (!content.getLocalBounds().contains (area))
        return testing::AssertionFailure() << button.getButtonText() << " at " << area.toString() << " lies outside the window";
    const auto with = paintWindow (content);
    button.setVisible (false);
    const auto without = paintWindow (content);
    button.setVisible (true);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool differs = false;
        for (int x = area.getX(); x < area.getRight() && !differs; ++x)
            differs = with.getPixelAt (x, y) != without.getPixelAt (x, y);
        if (!differs)
            return testing::AssertionFailure() << "row " << y - area.getY() << " of " << button.getButtonText() << " at " << area.toString() << " is not drawn";
    }
    return testing::AssertionSuccess();
}

// The visible message windows, the top one first.
std::vector<ErrorWindow*> openWindowsTopFirst (juce::Component& content)
{
    std::vector<ErrorWindow*> windows;
    for (int i = content.getNumChildComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<ErrorWindow*> (content.getChildComponent (i)); window != nullptr && window->isVisible())
            windows.push_back (window);
    return windows;
}

// A file name of the most bytes a name can have (255), from start and a number; filler repeats
// to fill it (a byte that is not UTF-8 is shown as four characters, "\xE9").
std::string longestName (const std::string& start, int number, char filler = 'x')
{
    auto name = start + " " + std::to_string (number) + " ";
    name.append (255 - 4 - name.size(), filler);
    return name + ".wav";
}
} // namespace

TEST (MainContentComponentTest, TheLongestEndTextsLeaveEveryButtonWholeOnThePaintedWindow)
{
    // Each kind of end text at its longest, from real builds: seven files of each kind that is
    // named, every one with the longest name a file can have.
    Fixture f;
    using corpusmaker::test::noise;
    using corpusmaker::test::writeMonoWav;
    enum Kind
    {
        good = 1,
        tooShort = 2,
        unreadable = 4,
        notUtf8 = 8,
        oneSecond = 16,
        skipped = 32
    };
    const auto fill = [&] (const juce::String& name, int kinds)
    {
        const auto media = f.temp.get().getChildFile (name);
        media.createDirectory();
        const auto path = [&] (const std::string& file)
        { return juce::File (media.getFullPathName() + "/" + juce::String::fromUTF8 (file.c_str())); };
        if ((kinds & good) != 0)
            writeMonoWav (media.getChildFile ("good.wav"), noise (66150, 1), 44100);
        for (int i = 1; i <= 7; ++i)
        {
            if ((kinds & tooShort) != 0)
                writeMonoWav (path (longestName ("short", i)), noise (22050, static_cast<uint64_t> (10 + i)), 44100);
            // Written in place: a replacement goes through a sibling with a longer name, which cannot be.
            if ((kinds & unreadable) != 0)
            {
                EXPECT_TRUE (path (longestName ("broken", i)).appendText ("not a sound"));
            }
            if ((kinds & oneSecond) != 0)
                writeMonoWav (path (longestName ("second", i)), noise (44100, static_cast<uint64_t> (20 + i)), 44100);
            if ((kinds & notUtf8) != 0)
            {
                const auto source = f.temp.get().getChildFile ("source.wav");
                writeMonoWav (source, noise (66150, static_cast<uint64_t> (30 + i)), 44100);
                std::filesystem::rename (source.getFullPathName().toStdString(), media.getFullPathName().toStdString() + "/" + longestName ("name", i, '\xe9'));
            }
        }
        if ((kinds & skipped) != 0)
        {
            media.getChildFile ("notes.txt").replaceWithText ("not read");
            media.getChildFile ("more sounds").createDirectory();
        }
        return media;
    };

    const struct
    {
        const char* what;
        int kinds;
        LibraryBuilder::Outcome outcome;
        int windows;
    } cases[] = {
        {"kept, with every kind of file left out", good | tooShort | unreadable | notUtf8 | oneSecond | skipped, LibraryBuilder::Outcome::done, 2},
        {"none usable", tooShort | unreadable | notUtf8 | skipped, LibraryBuilder::Outcome::notUsable, 1},
        {"no frame to play", tooShort | unreadable | notUtf8 | oneSecond | skipped, LibraryBuilder::Outcome::notUsable, 1},
        {"no samples", skipped, LibraryBuilder::Outcome::notUsable, 1},
    };

    for (const auto& c : cases)
    {
        TestWindow window (f.root);
        window.chooseFolder (fill (c.what, c.kinds));
        window.tickRates ({0});
        window.start ("Longest");
        ASSERT_TRUE (window.waitForBuild()) << c.what;
        EXPECT_EQ (window.content->getLastOutcome(), c.outcome) << c.what;
        auto open = openWindowsTopFirst (*window.content);
        ASSERT_EQ (static_cast<int> (open.size()), c.windows) << c.what << ": " << window.messages().joinIntoString ("|");
        if (c.kinds == (good | tooShort | unreadable | notUtf8 | oneSecond | skipped))
        {
            EXPECT_GT (open.front()->getMessage().length(), 2000) << c.what << ": not the longest text";
            corpusmaker::test::saveScreenshot (*window.content, "7-longest-end-text");
        }

        // Each window, from the top one down as they are answered, shows its whole OK.
        while (!open.empty())
        {
            auto& ok = open.front()->getOkButton();
            EXPECT_TRUE (drawnWhole (*window.content, ok)) << c.what << ":\n"
                                                           << open.front()->getMessage();
            TestWindow::click (ok);
            open = openWindowsTopFirst (*window.content);
        }
        f.root.deleteRecursively();
    }
}
