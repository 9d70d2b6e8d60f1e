#include "DefaultWindowsTestSupport.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Default Windows/MissingFilesButtonsLAF.h>
#include <Source/Default Windows/XciTessivLibraryPathChanger.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>
#include <Source/LibraryBrowser/LibraryFolderScan.h>

#include <gtest/gtest.h>

#include <functional>

namespace default_windows::test
{
namespace
{
    const juce::Colour backdrop (0xe6181d24);
    const juce::Colour boxTopLine (0xff404a57);
    const juce::Colour buttonFace (0xff424c57);

    juce::var missingFiles (const juce::var& show, const juce::var& name, const juce::var& voice)
    {
        return juce::Array<juce::var>{show, name, voice};
    }

    /** The rig with libraries installed first, and the window answering from a queue. */
    template <typename Window>
    struct ChangerRig
    {
        explicit ChangerRig (const juce::StringArray& libraries)
        {
            WindowsRig::makeLibraries (libraries);
            rig.build();
            window = rig.find<Window>();
            auto queued = std::make_unique<sonaplex::test::QueuedPathChooser>();
            chooser = queued.get();
            window->setPathChooser (std::move (queued));
        }

        WindowsRig rig;
        Window* window = nullptr;
        sonaplex::test::QueuedPathChooser* chooser = nullptr;
        sonaplex::test::ScopedTempFolder temp;
    };

    using SingleRig = ChangerRig<XciTessivSingleLibraryPathChanger>;
    using ListRig = ChangerRig<XciTessivLibraryPathChanger>;
} // namespace

TEST (LibraryPathChangersTest, TheFallbackIsTheFirstPlainFactoryEdition)
{
    EXPECT_EQ (XciTessivSingleLibraryPathChanger::fallbackLibraryName, library_browser::getPlainEditionNames()[0]);
}

TEST (LibraryPathChangersTest, SingleChangerLaysOutAndPaintsItsBoxAndButtonsAt720By525)
{
    SingleRig r ({"Rust Choir"});
    auto& window = *r.window;
    ASSERT_EQ (window.getBounds(), juce::Rectangle<int> (0, 100, 720, 525));

    EXPECT_EQ (window.getDialogArea(), juce::Rectangle<int> (180, 105, 360, 263));
    EXPECT_EQ (window.getFindButton().getBounds(), juce::Rectangle<int> (260, 315, 80, 26));
    EXPECT_EQ (window.getLaterButton().getBounds(), juce::Rectangle<int> (380, 315, 80, 26));
    EXPECT_EQ (MissingFilesButtonsLAF::getCaptionArea (window.getFindButton()), juce::Rectangle<int> (8, 4, 64, 18));

    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    ASSERT_TRUE (window.isVisible());
    EXPECT_LE (window.getMessageLayout().getWidth(), 310.0f);
    EXPECT_GT (window.getMessageLayout().getNumLines(), 3);

    const auto image = paintToImage (window);

    expectPixels (image, {
                             {"backdrop", 5, 5, backdrop},
                             {"backdrop under the box", 360, 400, backdrop},
                             {"box's top line", 300, 106, boxTopLine},
                             {"Find's face", 265, 328, buttonFace},
                             {"Later's face", 385, 328, buttonFace},
                         });
}

TEST (LibraryPathChangersTest, SingleChangerMessageSequences)
{
    const juce::String folder ("/media/sounds/Rust Choir");

    const struct
    {
        const char* what;
        juce::StringArray libraries;
        std::function<void (SingleRig&)> act;
        juce::StringArray expected;
        bool visibleAfter;
    } cases[] = {
        {"Find answered", {"Amber Glass", "Rust Choir"}, [&] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             r.chooser->answers.push_back (juce::File (folder));
             WindowsRig::click (r.window->getFindButton());
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8012: [Rust Choir, /media/sounds/Rust Choir, 2]", "8015: [Rust Choir, /media/sounds/Rust Choir, 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // A cancelled question keeps the stored folder: no 8012; the voice still takes the library again.
        {"Find cancelled", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             WindowsRig::click (r.window->getFindButton());
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8015: [Rust Choir, , 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        {"Find without the fallback installed", {"Rust Choir"}, [&] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 0));
             r.chooser->answers.push_back (juce::File (folder));
             WindowsRig::click (r.window->getFindButton());
         },
         texts ({"8013: [true, Rust Choir, 0]", "toggleOsc: hideOscilloscope", "8012: [Rust Choir, /media/sounds/Rust Choir, 0]", "8015: [Rust Choir, /media/sounds/Rust Choir, 0]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 0"}),
         false},
        {"Later", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             WindowsRig::click (r.window->getLaterButton());
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // The second report replaces the first: "Find" answers only the second voice.
        {"two reports, then Find", {"Amber Glass", "Rust Choir", "Low Tide"}, [&] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 0));
             r.rig.send (8013, missingFiles (true, "Low Tide", 3));
             r.chooser->answers.push_back (juce::File (folder));
             WindowsRig::click (r.window->getFindButton());
         },
         texts ({"8013: [true, Rust Choir, 0]", "toggleOsc: hideOscilloscope", "8013: [true, Low Tide, 3]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 3]", "8012: [Low Tide, /media/sounds/Rust Choir, 3]", "8015: [Low Tide, /media/sounds/Rust Choir, 3]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 3"}),
         false},
        {"a report with false", {"Rust Choir"}, [] (SingleRig& r)
         { r.rig.send (8013, missingFiles (false, "Rust Choir", 1)); },
         texts ({"8013: [false, Rust Choir, 1]", "toggleOsc: showOscilloscope"}),
         false},
        {"a report left open", {"Rust Choir"}, [] (SingleRig& r)
         { r.rig.send (8013, missingFiles (true, "Rust Choir", 1)); },
         texts ({"8013: [true, Rust Choir, 1]", "toggleOsc: hideOscilloscope"}),
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SingleRig r (c.libraries);
        c.act (r);
        EXPECT_EQ (r.rig.messages, c.expected) << r.rig.messages.joinIntoString ("\n");
        EXPECT_EQ (r.window->isVisible(), c.visibleAfter);
    }
}

TEST (LibraryPathChangersTest, SingleChangerAsksAboutTheReportedLibraryFromTheHomeFolderAndKeepsTheLastReport)
{
    SingleRig r ({"Rust Choir", "Low Tide"});
    auto& window = *r.window;

    r.rig.send (8013, missingFiles (true, "Rust Choir", 0));
    EXPECT_EQ (window.getMessageText(),
               "Some of the audio files for Rust Choir library are missing! \n\nPlease click on the Find button to find and relocate the library path or click Later to choose another Library.");

    r.rig.send (8013, missingFiles (false, "Low Tide", 3));
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getLibraryName(), "Low Tide");
    EXPECT_EQ (window.getVoiceText(), "3");

    const auto chosen = r.temp.get().getChildFile ("Low Tide audio");
    r.chooser->answers.push_back (chosen);
    r.rig.send (8013, missingFiles (true, "Low Tide", 3));
    WindowsRig::click (window.getFindButton());

    EXPECT_EQ (r.chooser->titles, texts ({"Please choose the new location for Low Tide."}));
    EXPECT_EQ (r.chooser->startFolders[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (window.getChosenLocation(), chosen.getFullPathName());

    // A cancel keeps the folder chosen before.
    r.rig.send (8013, missingFiles (true, "Low Tide", 3));
    WindowsRig::click (window.getFindButton());
    EXPECT_EQ (window.getChosenLocation(), chosen.getFullPathName());
}

TEST (LibraryPathChangersTest, SingleChangerIgnoresReportsThatAreNotATrueOrFalseANameAndAVoice)
{
    SingleRig r ({"Rust Choir"});
    auto& window = *r.window;
    const auto samplesPath = getLibrariesFolder().getChildFile ("Rust Choir/NewSamplesPath.txt");
    ASSERT_TRUE (samplesPath.replaceWithText ("/old/folder"));

    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    r.rig.messages.clear();

    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("name", "Rust Choir");

    const juce::var payloads[] = {
        juce::var(),
        1,
        "Rust Choir",
        juce::var (object.get()),
        juce::Array<juce::var>{},
        juce::Array<juce::var>{true},
        juce::Array<juce::var>{true, "Low Tide"},
        missingFiles (true, 5, 1),
        missingFiles (true, juce::var(), 1),
        missingFiles (true, "../Rust Choir", 1),
        missingFiles (true, "..", 1),
        missingFiles (true, "Rust/Choir", 1),
        missingFiles (true, "/tmp", 1),
        missingFiles (true, "", 1),
        missingFiles (true, "Low Tide", 4),
        missingFiles (true, "Low Tide", -1),
        missingFiles (true, "Low Tide", 1.5),
        missingFiles (true, "Low Tide", "1"),
        missingFiles ("yes", "Low Tide", 1),
        missingFiles (juce::var(), "Low Tide", 1),
        juce::Array<juce::var>{true, "Low Tide", 1, 5},
        juce::Array<juce::var>{true, "Low Tide", 1, juce::var()},
        juce::Array<juce::var>{true, "Low Tide", 1, juce::Array<juce::var>{"a.wav"}},
    };

    for (const auto& payload : payloads)
    {
        SCOPED_TRACE (describe (payload).toStdString());
        r.rig.send (8013, payload);
        EXPECT_TRUE (window.isVisible());
        EXPECT_EQ (window.getLibraryName(), "Rust Choir");
        EXPECT_EQ (window.getVoiceText(), "1");
    }

    // Nothing answered any of them.
    EXPECT_EQ (r.rig.messages.size(), (int) std::size (payloads));
    EXPECT_EQ (samplesPath.loadFileAsString(), "/old/folder");
    EXPECT_TRUE (getLibrariesFolder().getChildFile ("Rust Choir").isDirectory());
}

TEST (LibraryPathChangersTest, SingleChangerNamesTheFilesAReportGivesAndKeepsThemAboveTheButtons)
{
    SingleRig r ({"Rust Choir"});
    auto& window = *r.window;
    const auto advice = juce::String ("\n\nPlease click on the Find button to find and relocate the library path or click Later to choose another Library.");
    const juce::String longName ("Grand Piano Sustain Pedal Down Close Microphones Fortissimo Take Number Twelve");

    const struct
    {
        const char* what;
        juce::String files;
        bool smaller; // set smaller than the other texts to stay above the buttons
    } cases[] = {
        {"one file", "choir.wav (1 of 1 sound)", false},
        {"a few and a count", "kick.wav, snare.wav, hat.wav and 12 more (15 of 40 sounds)", false},
        {"long names", longName + " A.wav, " + longName + " B.wav, " + longName + " C.wav and 997 more (1000 of 1000 sounds)", true},
    };

    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    const auto plainLineHeight = window.getMessageLayout().getLine (0).getLineBoundsY().getLength();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        r.rig.send (8013, juce::Array<juce::var>{true, "Rust Choir", 1, c.files});
        ASSERT_TRUE (window.isVisible());
        EXPECT_EQ (window.getFilesText(), c.files);
        EXPECT_EQ (window.getMessageText(), "Some of the audio files for Rust Choir library are missing or damaged: " + c.files + "." + advice);
        EXPECT_LE (window.getMessageLayout().getHeight(), window.getMessageRoomHeight());
        EXPECT_LE (window.getMessageLayout().getWidth(), (float) window.getDialogArea().getWidth() - 50.0f);
        const auto lineHeight = window.getMessageLayout().getLine (0).getLineBoundsY().getLength();
        EXPECT_EQ (lineHeight < plainLineHeight, c.smaller) << lineHeight << " against " << plainLineHeight;
    }

    // A report without files says what it always said.
    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    EXPECT_EQ (window.getFilesText(), "");
    EXPECT_EQ (window.getMessageText(), "Some of the audio files for Rust Choir library are missing! " + advice);
}

TEST (LibraryPathChangersTest, SingleChangerShowsNamesWithQuotesAndAccentsAsTheyAre)
{
    SingleRig r ({});

    for (const auto& name : {juce::String ("Rust \"Choir\""), juce::String ("It's 'Low' Tide"), juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\x9c\x62\x65r \xe6\x97\xa5"))})
    {
        SCOPED_TRACE (name);
        r.rig.send (8013, missingFiles (true, name, 2));
        EXPECT_TRUE (r.window->isVisible());
        EXPECT_EQ (r.window->getLibraryName(), name);
        EXPECT_TRUE (r.window->getMessageText().contains ("files for " + name + " library"));
    }
}

TEST (LibraryPathChangersTest, EveryPaintOfAShownChangerHidesTheOscilloscopeAgain)
{
    SingleRig single ({"Rust Choir"});
    paintToImage (*single.window);
    EXPECT_TRUE (single.rig.messages.isEmpty());

    single.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    single.rig.messages.clear();
    paintToImage (*single.window);
    paintToImage (*single.window);
    EXPECT_EQ (single.rig.messages, texts ({"toggleOsc: hideOscilloscope", "toggleOsc: hideOscilloscope"}));

    ListRig list ({"Rust Choir"});
    paintToImage (*list.window);
    EXPECT_TRUE (list.rig.messages.isEmpty());
    list.rig.send (8011, true);
    paintToImage (*list.window);
    EXPECT_EQ (list.rig.messages, texts ({"8011: true", "toggleOsc: hideOscilloscope", "toggleOsc: hideOscilloscope"}));
}

TEST (LibraryPathChangersTest, ListChangerHasAButtonPerLibraryFolderEvery30PixelsWithoutScrolling)
{
    juce::StringArray names;
    for (int i = 0; i < 18; ++i)
        names.add ("Library " + juce::String (i).paddedLeft ('0', 2));
    names.add (".hidden library");

    ListRig r (names);
    auto& window = *r.window;
    ASSERT_EQ (window.getBounds(), juce::Rectangle<int> (0, 100, 720, 525));
    ASSERT_EQ (window.getNumLibraryButtons(), names.size());

    juce::StringArray listed;
    for (int i = 0; i < window.getNumLibraryButtons(); ++i)
    {
        auto* button = window.getLibraryButton (i);
        listed.add (button->getButtonText());
        EXPECT_EQ (button->getName(), button->getButtonText());
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (6, 30 + 30 * i, 350, 23));
    }

    listed.sort (false);
    auto expected = names;
    expected.sort (false);
    EXPECT_EQ (listed, expected);

    // Buttons 0 to 15 are whole, 16 is cut by the bottom edge, the rest lie below it.
    EXPECT_LE (window.getLibraryButton (15)->getBottom(), 525);
    EXPECT_GT (window.getLibraryButton (16)->getBottom(), 525);
    EXPECT_LT (window.getLibraryButton (16)->getY(), 525);
    EXPECT_GE (window.getLibraryButton (17)->getY(), 525);

    // A library added later is listed only by a window built later.
    WindowsRig::makeLibraries ({"Latecomer"});
    EXPECT_EQ (window.getNumLibraryButtons(), names.size());
    r.rig.build();
    EXPECT_EQ (r.rig.find<XciTessivLibraryPathChanger>()->getNumLibraryButtons(), names.size() + 1);
}

TEST (LibraryPathChangersTest, ListChangerMessageSequences)
{
    const struct
    {
        const char* what;
        std::function<void (ListRig&)> act;
        juce::StringArray expected;
        bool visibleAfter;
    } cases[] = {
        {"8011 true twice", [] (ListRig& r)
         {
             r.rig.send (8011, true);
             r.rig.send (8011, true);
         },
         texts ({"8011: true", "toggleOsc: hideOscilloscope", "8011: true", "toggleOsc: hideOscilloscope"}),
         true},
        {"8011 false while hidden", [] (ListRig& r)
         { r.rig.send (8011, false); },
         texts ({"8011: false", "toggleOsc: showOscilloscope"}),
         false},
        {"a library answered", [] (ListRig& r)
         {
             r.rig.send (8011, true);
             r.chooser->answers.push_back (juce::File ("/media/new home"));
             WindowsRig::click (*r.window->getLibraryButton (0));
         },
         texts ({"8011: true", "toggleOsc: hideOscilloscope", "8011: false", "toggleOsc: showOscilloscope", "8012: [Rust Choir, /media/new home]"}),
         false},
        {"a library cancelled", [] (ListRig& r)
         {
             r.rig.send (8011, true);
             WindowsRig::click (*r.window->getLibraryButton (0));
         },
         texts ({"8011: true", "toggleOsc: hideOscilloscope", "8011: false", "toggleOsc: showOscilloscope"}),
         false},
        {"payloads that are no flag", [] (ListRig& r)
         {
             r.rig.send (8011, juce::var());
             r.rig.send (8011, "true");
             r.rig.send (8011, juce::Array<juce::var>{true});
         },
         texts ({"8011: void", "8011: true", "8011: [true]"}),
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ListRig r ({"Rust Choir"});
        c.act (r);
        EXPECT_EQ (r.rig.messages, c.expected) << r.rig.messages.joinIntoString ("\n");
        EXPECT_EQ (r.window->isVisible(), c.visibleAfter);
    }
}

TEST (LibraryPathChangersTest, ListChangerAsksAboutTheClickedLibrary)
{
    ListRig r ({"Rust Choir"});
    r.chooser->answers.push_back (juce::File ("/media/new home"));
    WindowsRig::click (*r.window->getLibraryButton (0));

    EXPECT_EQ (r.chooser->titles, texts ({"Please choose the new location for Rust Choir."}));
    EXPECT_EQ (r.chooser->startFolders[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (r.window->getLibraryName(), "Rust Choir");
    EXPECT_EQ (r.window->getChosenLocation(), "/media/new home");
}
} // namespace default_windows::test
