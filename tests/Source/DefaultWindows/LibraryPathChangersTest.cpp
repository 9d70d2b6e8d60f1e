#include "DefaultWindowsTestSupport.h"

#include <CommonSource/Audio/Library/FileHashCheck.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Default Windows/MissingFilesButtonsLAF.h>
#include <Source/Default Windows/XciTessivLibraryPathChanger.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>
#include <Source/LibraryBrowser/LibraryFolderScan.h>

#include <AudioTestLibraries.h>
#include <HeldDiskLooks.h>
#include <StandInChooser.h>
#include <platform/NativePathChooser.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace default_windows::test
{
namespace
{
    const juce::Colour backdrop (0xe6181d24);
    const juce::Colour boxTopLine (0xff404a57);
    const juce::Colour buttonFace (0xff424c57);

    // The payload of message 8013, in the order the window reads it. All three parts are vars, so
    // that a test can put a wrong type in any place.
    juce::var missingFiles (const juce::var& show, const juce::var& name, const juce::var& voice)
    {
        return juce::Array<juce::var>{show, name, voice};
    }

    /** The rig with libraries installed first, and the window answering from a queue. */
    template <typename Window>
    struct ChangerRig
    {
        // The libraries are made before the windows are built, because the list changer reads the
        // folder when it is made. The wait lets that listing finish, so its buttons exist before a
        // test clicks one.
        explicit ChangerRig (const juce::StringArray& libraries)
        {
            WindowsRig::makeLibraries (libraries);
            rig.build();
            // The list changer lists the libraries folder on the disk looks' thread.
            EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
            window = rig.find<Window>();
            auto queued = std::make_unique<sonaplex::test::QueuedPathChooser>();
            // The raw pointer is taken before ownership moves to the window. It lasts as long as
            // the window keeps this chooser: another setPathChooser or a rebuild of the rig ends
            // it.
            chooser = queued.get();
            window->setPathChooser (std::move (queued));
        }

        WindowsRig rig;
        Window* window = nullptr;
        // Records the questions' titles and start folders and hands out the queued answers; a
        // question that finds the queue empty counts as cancelled.
        sonaplex::test::QueuedPathChooser* chooser = nullptr;
        sonaplex::test::ScopedTempFolder temp;
    };

    using SingleRig = ChangerRig<XciTessivSingleLibraryPathChanger>;
    using ListRig = ChangerRig<XciTessivLibraryPathChanger>;

    /** Gives the installed library analysis data listing two sounds whose stored places are gone,
        choir.wav and bells.wav; a folder holding them, in the temporary folder (made on the first call). */
    juce::File giveSounds (const juce::String& library, const juce::File& temp)
    {
        // The message tables put this same folder name in place of "<NAME sounds>", so the two
        // have to change together.
        const auto sounds = temp.getChildFile ("sounds of " + library);
        sounds.createDirectory();
        for (const auto* name : {"choir.wav", "bells.wav"})
            sonaplex::audio::test::writeShortSound (sounds.getChildFile (name));
        // A folder is taken only for the very sounds: each is listed with its digest (both are the same recording).
        const auto digest = sonaplex::audio::FileHashCheck::md5Of (sounds.getChildFile ("choir.wav")).value_or ("");
        // Makes one row of values: an id, the digest, the file name and a stored place under
        // /gone, for example (2000001, '...', 'choir.wav', '/gone/choir.wav'). As nothing lies at
        // that place, the library has to look for the sound elsewhere.
        const auto row = [&digest] (int id, const juce::String& name)
        { return "(" + juce::String (id) + ", '" + digest + "', '" + name + "', '/gone/" + name + "')"; };
        sonaplex::audio::test::makeDatabase (getLibrariesFolder().getChildFile (library), "INSERT INTO hashcodeTOfilename VALUES " + row (2000001, "choir.wav") + ", " + row (2000002, "bells.wav") + ";");
        return sounds;
    }

    /** A folder holding none of the sounds. */
    juce::File elsewhere (const juce::File& temp)
    {
        // Can be called repeatedly with the same result: the folder may exist already and its one
        // file is written again. The refusal tests rely on that when they name it both as the
        // answer and in the expected text.
        const auto folder = temp.getChildFile ("elsewhere");
        folder.createDirectory();
        folder.getChildFile ("other.wav").replaceWithText ("other");
        return folder;
    }

    /** Clicks the button and waits until the window has handled the folder it was given. */
    template <typename Window>
    bool clickAndAwaitFolder (Window& window, juce::Button& button)
    {
        // Works for a taken, a refused and a cancelled folder alike, since each ends the waiting.
        // False means that the time limit passed first. An answer has to be in the chooser's queue
        // before this is called, or the question is cancelled.
        WindowsRig::click (button);
        return sonaplex::test::pumpUntil ([&]
                                          { return !window.isAwaitingFolder(); },
                                          sonaplex::test::waitLimitMs);
    }
} // namespace

TEST (LibraryPathChangersTest, TheFallbackIsTheFirstPlainFactoryEdition)
{
    // The message tables below write this name out as "Amber Glass", so another first edition
    // would change them too.
    EXPECT_EQ (XciTessivSingleLibraryPathChanger::fallbackLibraryName, library_browser::getPlainEditionNames()[0]);
}

TEST (LibraryPathChangersTest, SingleChangerLaysOutAndPaintsItsBoxAndButtonsAt720By525)
{
    SingleRig r ({"Rust Choir"});
    auto& window = *r.window;
    ASSERT_EQ (window.getBounds(), juce::Rectangle<int> (0, 100, 720, 525));

    // The box takes the middle half of the width, 180 to 540. The buttons' bounds are in the
    // window's coordinates, not the box's: they span 260 to 340 and 380 to 460, evenly about the
    // middle at 360, and end at 341, above the box's bottom at 105 + 263 = 368.
    EXPECT_EQ (window.getDialogArea(), juce::Rectangle<int> (180, 105, 360, 263));
    EXPECT_EQ (window.getFindButton().getBounds(), juce::Rectangle<int> (260, 315, 80, 26));
    EXPECT_EQ (window.getLaterButton().getBounds(), juce::Rectangle<int> (380, 315, 80, 26));
    // The caption area is relative to its button and leaves 8 px at the sides and 4 px above and
    // below: 80 - 16 = 64 and 26 - 8 = 18.
    EXPECT_EQ (MissingFilesButtonsLAF::getCaptionArea (window.getFindButton()), juce::Rectangle<int> (8, 4, 64, 18));

    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    ASSERT_TRUE (window.isVisible());
    // The text may take the box's width less 50 px: 360 - 50 = 310.
    EXPECT_LE (window.getMessageLayout().getWidth(), 310.0f);
    EXPECT_GT (window.getMessageLayout().getNumLines(), 3);

    // The points follow from the bounds above: y 400 lies below the box's end at 368, y 106 just
    // inside its top at 105, and the button points 5 px in from the left edge at half the height,
    // 315 + 13 = 328.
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
    // A full answer runs in this order: the report 8013 hides the oscilloscope; Find moves the
    // voice to the fallback with 8015, if that library is installed; 8012 carries the chosen
    // folder; 8015 gives the voice its library again with that folder; then the oscilloscope
    // returns and missingAudioFilesAnswered names the voice. The other rows leave out or repeat
    // parts of this.
    const struct
    {
        const char* what;
        // The fallback is there only when "Amber Glass" is among these, which decides whether the
        // first 8015 is expected.
        juce::StringArray libraries;
        std::function<void (SingleRig&)> act;
        juce::StringArray expected; // "<NAME sounds>": the folder holding NAME's sounds
        bool visibleAfter;
    } cases[] = {
        {"Find answered", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             r.chooser->answers.push_back (giveSounds ("Rust Choir", r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8012: [Rust Choir, <Rust Choir sounds>, 2]", "8015: [Rust Choir, <Rust Choir sounds>, 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // A cancelled question keeps the stored folder: no 8012; the voice still takes the library again.
        {"Find cancelled", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             // No answer is queued, so the chooser reports a cancel. The voice had gone to the
             // fallback before the question, which is why it needs an 8015 even so, with an empty
             // folder.
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8015: [Rust Choir, , 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        {"Find without the fallback installed", {"Rust Choir"}, [] (SingleRig& r)
         {
             // With no fallback to go to, the voice stays where it is during the question and the
             // first 8015 drops out; the rest of the answer is unchanged.
             r.rig.send (8013, missingFiles (true, "Rust Choir", 0));
             r.chooser->answers.push_back (giveSounds ("Rust Choir", r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
         },
         texts ({"8013: [true, Rust Choir, 0]", "toggleOsc: hideOscilloscope", "8012: [Rust Choir, <Rust Choir sounds>, 0]", "8015: [Rust Choir, <Rust Choir sounds>, 0]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 0"}),
         false},
        // A folder without the sounds is stored nowhere: the window stays, saying why.
        {"Find answered with a folder that lacks the sounds", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             // The returned folder is not needed, but the call is: without analysis data the
             // library would list no sounds that the chosen folder could lack.
             giveSounds ("Rust Choir", r.temp.get());
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             r.chooser->answers.push_back (elsewhere (r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]"}),
         true},
        // Later after a refused folder gives the voice its library back, as a cancel does.
        {"a folder refused, then Later", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             giveSounds ("Rust Choir", r.temp.get());
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             r.chooser->answers.push_back (elsewhere (r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
             // Compare the plain "Later" row: there the voice never left its library, so no 8015
             // is sent. Here Find has already put it on the fallback, and Later has to undo that.
             WindowsRig::click (r.window->getLaterButton());
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8015: [Rust Choir, , 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // Find again after a refused folder: the voice is on the fallback already.
        {"a folder refused, then the right one", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             const auto sounds = giveSounds ("Rust Choir", r.temp.get());
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             r.chooser->answers.push_back (elsewhere (r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
             // Queued after the first answer has been handled, for the second question. The
             // expected list has a single 8015 for the fallback although Find was clicked twice.
             r.chooser->answers.push_back (sounds);
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8012: [Rust Choir, <Rust Choir sounds>, 2]", "8015: [Rust Choir, <Rust Choir sounds>, 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // A report about another library: the voice of the refused folder gets its library back first.
        {"a folder refused, then a report about another library", {"Amber Glass", "Rust Choir", "Low Tide"}, [] (SingleRig& r)
         {
             giveSounds ("Rust Choir", r.temp.get());
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             r.chooser->answers.push_back (elsewhere (r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
             // The new report settles voice 2 before it takes over the window: its library back,
             // the oscilloscope shown, the answer reported. Then the oscilloscope is hidden again
             // for "Low Tide", and the window stays open for voice 3.
             r.rig.send (8013, missingFiles (true, "Low Tide", 3));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8013: [true, Low Tide, 3]", "8015: [Rust Choir, , 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2", "toggleOsc: hideOscilloscope"}),
         true},
        {"Later", {"Amber Glass", "Rust Choir"}, [] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             WindowsRig::click (r.window->getLaterButton());
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // The second report replaces the first: "Find" answers only the second voice.
        {"two reports, then Find", {"Amber Glass", "Rust Choir", "Low Tide"}, [] (SingleRig& r)
         {
             r.rig.send (8013, missingFiles (true, "Rust Choir", 0));
             // Voice 0 had no Find, so it was never moved to the fallback and there is nothing to
             // give back; no message names it after its own report.
             r.rig.send (8013, missingFiles (true, "Low Tide", 3));
             r.chooser->answers.push_back (giveSounds ("Low Tide", r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, r.window->getFindButton()));
         },
         texts ({"8013: [true, Rust Choir, 0]", "toggleOsc: hideOscilloscope", "8013: [true, Low Tide, 3]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 3]", "8012: [Low Tide, <Low Tide sounds>, 3]", "8015: [Low Tide, <Low Tide sounds>, 3]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 3"}),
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
        // An ASSERT that fails inside act leaves just that function. The comparisons below still
        // run and show how far the messages got.
        c.act (r);
        auto expected = c.expected;
        // The temporary folder's path is known only once the rig exists, so the table holds
        // placeholders that are filled in here, in a copy of the row.
        for (auto& line : expected)
            for (const auto* library : {"Rust Choir", "Low Tide"})
                line = line.replace ("<" + juce::String (library) + " sounds>", r.temp.get().getChildFile ("sounds of " + juce::String (library)).getFullPathName());
        EXPECT_EQ (r.rig.messages, expected) << r.rig.messages.joinIntoString ("\n");
        EXPECT_EQ (r.window->isVisible(), c.visibleAfter);
    }
}

// The libraries folder and the chosen folder lie on a disk that stalls: Find asks, and a folder
// is taken, only once the disk has answered, while the message loop runs on; what the user did
// meanwhile counts, and a window gone by the answer hears nothing.
TEST (LibraryPathChangersTest, SingleChangerWaitsForAStalledDiskWithoutHoldingTheMessageLoop)
{
    // What follows the disk's answer; the report and its hiding of the oscilloscope are cleared
    // from the record beforehand. "<sounds>" is replaced by the real path below.
    const juce::StringArray answered ({"8015: [Amber Glass, , 2]", "8012: [Rust Choir, <sounds>, 2]", "8015: [Rust Choir, <sounds>, 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"});
    const struct
    {
        const char* what;
        std::function<void (SingleRig&)> whileHeld; // after Find was clicked and its look held
        juce::StringArray expected;                 // once the disk has answered
        // How often the chooser was asked, which the messages alone would not tell.
        int questions;
    } cases[] = {
        {"Find", [] (SingleRig&) {}, answered, 1},
        // A second Find before the answer asks once: the first one's answer is dropped.
        {"Find twice", [] (SingleRig& r)
         { WindowsRig::click (r.window->getFindButton()); },
         answered,
         1},
        // Later drops the Find still waiting: nothing is asked, the voice keeps its library.
        {"Find, then Later", [] (SingleRig& r)
         { WindowsRig::click (r.window->getLaterButton()); },
         texts ({"toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SingleRig r ({"Amber Glass", "Rust Choir"});
        const auto sounds = giveSounds ("Rust Choir", r.temp.get());
        r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
        r.rig.messages.clear();
        r.chooser->answers.push_back (sounds);

        // Held from here on, after the libraries and sounds are made, so that the look Find starts
        // is the one that stalls.
        sonaplex::test::HeldDiskLooks held;
        WindowsRig::click (r.window->getFindButton());
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        // Even the move to the fallback waits for the disk: no message, no question, and the
        // window open and waiting.
        EXPECT_TRUE (r.rig.messages.isEmpty()) << r.rig.messages.joinIntoString ("\n");
        EXPECT_TRUE (r.chooser->titles.isEmpty());
        EXPECT_TRUE (r.window->isVisible());
        EXPECT_TRUE (r.window->isAwaitingFolder());

        c.whileHeld (r);
        held.release();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !r.window->isAwaitingFolder(); },
                                                sonaplex::test::waitLimitMs));
        // A second Find leaves a look whose answer is dropped. Waiting for the earlier answers too
        // gives a wrongly handled one the time to show up in the record.
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        auto expected = c.expected;
        for (auto& line : expected)
            line = line.replace ("<sounds>", sounds.getFullPathName());
        EXPECT_EQ (r.rig.messages, expected) << r.rig.messages.joinIntoString ("\n");
        // Zero for "Find, then Later", although an answer was queued: the question itself must not
        // be asked.
        EXPECT_EQ (r.chooser->titles.size(), c.questions);
        EXPECT_FALSE (r.window->isVisible());
    }
}

TEST (LibraryPathChangersTest, SingleChangerClosedWhileItsFolderIsCheckedOnAStalledDiskWaitsForNothing)
{
    // The chooser answers when the test says: the disk is held between the question and its answer.
    struct LaterChooser final : sonaplex::platform::PathChooser
    {
        // Closing does nothing, so the stored questions stay in the vector, and a test can call
        // answer on one at a moment of its choosing.
        void closeQuestion() override {}
        void ask (Question question) override { asked.push_back (std::move (question)); }
        std::vector<Question> asked;
    };
    SingleRig r ({"Amber Glass", "Rust Choir"});
    auto later = std::make_unique<LaterChooser>();
    // Refers to the object on the heap, which stays in place when the unique_ptr moves to the
    // window. It ends with that window, so it must not be used after the rebuild below; the rig's
    // queued chooser is replaced here and must not be used either.
    auto& chooser = *later;
    r.window->setPathChooser (std::move (later));
    const auto sounds = giveSounds ("Rust Choir", r.temp.get());
    const auto samplesPath = getLibrariesFolder().getChildFile ("Rust Choir/NewSamplesPath.txt");
    const auto stored = samplesPath.loadFileAsString();
    r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
    WindowsRig::click (r.window->getFindButton());
    // Find looks at the disk before it asks, so the question arrives only after the loop has run.
    // Holding the looks before this point would stall that look and not the folder's check.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return chooser.asked.size() == 1; },
                                            sonaplex::test::waitLimitMs));

    // The folder is chosen; its check is held (or waits behind another look held, the settings'
    // poll say), and the window says so.
    sonaplex::test::HeldDiskLooks held;
    chooser.asked[0].answer (sounds);
    ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (r.window->isAwaitingFolder());
    EXPECT_TRUE (r.window->getFolderNotice().startsWith ("Looking for the sounds of Rust Choir")) << r.window->getFolderNotice();
    // Leaves the record empty, so that an 8012 found later can only come from the check still
    // held.
    r.rig.messages.clear();

    // The windows go (the editor closes) while the check is held: nothing waits for it.
    r.rig.build();
    // The rebuild has destroyed the window this pointed to.
    r.window = nullptr;
    held.release();
    // Lets the released check finish and deliver its answer, if it still had somewhere to go,
    // before the record and the path file are checked.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_FALSE (r.rig.messages.joinIntoString ("\n").contains ("8012")) << r.rig.messages.joinIntoString ("\n");
    EXPECT_EQ (samplesPath.loadFileAsString(), stored);
}

TEST (LibraryPathChangersTest, SingleChangerRefusesAFolderWithoutTheSoundsInTheWindowAndKeepsThePlaceThatWorked)
{
    SingleRig r ({"Amber Glass", "Rust Choir"});
    auto& window = *r.window;
    const auto sounds = giveSounds ("Rust Choir", r.temp.get());
    const auto samplesPath = getLibrariesFolder().getChildFile ("Rust Choir/NewSamplesPath.txt");
    // A folder with both sounds, written into the library's path file below. Now the library has a
    // place that works, which a worse choice must not replace.
    const auto worked = r.temp.get().getChildFile ("where the sounds were found");
    worked.createDirectory();
    ASSERT_TRUE (sonaplex::audio::test::writeShortSound (worked.getChildFile ("choir.wav")));
    ASSERT_TRUE (sonaplex::audio::test::writeShortSound (worked.getChildFile ("bells.wav")));
    ASSERT_TRUE (samplesPath.replaceWithText (worked.getFullPathName()));

    // Three reasons for a refusal: none of the sounds, the library's own folder, and fewer sounds
    // than the present place has. The last chosen folder holds bells.wav but not choir.wav, so
    // taking it would lose a sound that is found now.
    const struct
    {
        const char* what;
        juce::File chosen;
        juce::String said;
    } refusals[] = {
        {"a folder with none of the sounds", elsewhere (r.temp.get()), "\"" + elsewhere (r.temp.get()).getFullPathName() + "\" holds none of the 2 sounds \"Rust Choir\" looks for (bells.wav, choir.wav)."},
        {"the library's own folder", getLibrariesFolder().getChildFile ("Rust Choir"), "It is the library's own folder, which holds its analysis data: choose the folder that holds its sound files."},
        {"a folder that would lose a sound the place that worked has", sounds.getSiblingFile ("bells alone"), "holds 1 of the 2 sounds \"Rust Choir\" looks for but not choir.wav, which it finds now: choose the folder that holds them all."},
    };
    // The table may name this folder before it exists, since a juce::File is just a path.
    sounds.getSiblingFile ("bells alone").createDirectory();
    ASSERT_TRUE (sonaplex::audio::test::writeShortSound (sounds.getSiblingFile ("bells alone").getChildFile ("bells.wav")));

    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.what);
        // The fourth element is the optional text naming the files. With it the message is at its
        // longest when the notice is added, which the height check below depends on.
        r.rig.send (8013, juce::Array<juce::var>{true, "Rust Choir", 1, "choir.wav, bells.wav (2 of 2 sounds)"});
        r.chooser->answers.push_back (refusal.chosen);
        ASSERT_TRUE (clickAndAwaitFolder (window, window.getFindButton()));

        // Said in the window, above its buttons, with the files and the advice; nothing stored.
        EXPECT_TRUE (window.isVisible());
        // The reason sits inside the notice and a fixed sentence ends it, so the two are checked
        // separately; the whole notice then has to appear in the message text along with the usual
        // advice.
        EXPECT_TRUE (window.getFolderNotice().contains (refusal.said)) << window.getFolderNotice();
        EXPECT_TRUE (window.getFolderNotice().endsWith ("Nothing was changed: the library keeps looking for its sounds where it did.")) << window.getFolderNotice();
        EXPECT_TRUE (window.getMessageText().contains (window.getFolderNotice())) << window.getMessageText();
        EXPECT_TRUE (window.getMessageText().contains ("choose the folder that holds these sound files")) << window.getMessageText();
        EXPECT_LE (window.getMessageLayout().getHeight(), window.getMessageRoomHeight());
        // The path file still names the place that worked, not the refused folder.
        EXPECT_EQ (samplesPath.loadFileAsString(), worked.getFullPathName());
        // Later closes the window and empties the notice, so the next row cannot pass on the text
        // of this one.
        WindowsRig::click (window.getLaterButton());
        EXPECT_FALSE (window.isVisible());
        EXPECT_EQ (window.getFolderNotice(), "");
    }
    EXPECT_FALSE (r.rig.messages.joinIntoString ("\n").contains ("8012")) << r.rig.messages.joinIntoString ("\n");

    // The folder with both sounds is taken, for the library browser to store.
    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    // Holds both sounds, so it loses nothing against the stored place and is accepted.
    r.chooser->answers.push_back (sounds);
    ASSERT_TRUE (clickAndAwaitFolder (window, window.getFindButton()));
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (r.rig.messages.contains ("8012: [Rust Choir, " + sounds.getFullPathName() + ", 1]")) << r.rig.messages.joinIntoString ("\n");
}

TEST (LibraryPathChangersTest, SingleChangerAsksAboutTheReportedLibraryFromTheHomeFolderAndKeepsTheLastReport)
{
    SingleRig r ({"Rust Choir", "Low Tide"});
    auto& window = *r.window;

    r.rig.send (8013, missingFiles (true, "Rust Choir", 0));
    EXPECT_EQ (window.getMessageText(),
               "Some of the audio files for Rust Choir library are missing!\n\nClick Find and choose the folder that holds these sound files (not the library's own folder), or click Later to choose another library.");

    // A report with false hides the window but is still remembered: name and voice are those of
    // this last report, not of the one that was shown.
    r.rig.send (8013, missingFiles (false, "Low Tide", 3));
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (window.getLibraryName(), "Low Tide");
    EXPECT_EQ (window.getVoiceText(), "3");

    const auto chosen = giveSounds ("Low Tide", r.temp.get());
    r.chooser->answers.push_back (chosen);
    r.rig.send (8013, missingFiles (true, "Low Tide", 3));
    ASSERT_TRUE (clickAndAwaitFolder (window, window.getFindButton()));

    EXPECT_EQ (r.chooser->titles, texts ({"Choose the folder that holds the sound files of Low Tide."}));
    // The question starts in the home folder, not in the libraries folder or at the stored place.
    EXPECT_EQ (r.chooser->startFolders[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (window.getChosenLocation(), chosen.getFullPathName());

    // A cancel keeps the folder chosen before.
    r.rig.send (8013, missingFiles (true, "Low Tide", 3));
    // The queue is empty by now, so this question is cancelled: a second title is recorded while
    // the chosen location stays.
    ASSERT_TRUE (clickAndAwaitFolder (window, window.getFindButton()));
    EXPECT_EQ (r.chooser->titles.size(), 2);
    EXPECT_EQ (window.getChosenLocation(), chosen.getFullPathName());
}

TEST (LibraryPathChangersTest, SingleChangerIgnoresReportsThatAreNotATrueOrFalseANameAndAVoice)
{
    SingleRig r ({"Rust Choir"});
    auto& window = *r.window;
    const auto samplesPath = getLibrariesFolder().getChildFile ("Rust Choir/NewSamplesPath.txt");
    ASSERT_TRUE (samplesPath.replaceWithText ("/old/folder"));

    // A valid report first gives the window a name and a voice that the bad ones could overwrite.
    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    r.rig.messages.clear();

    // An object with a plausible name property, to show that the window does not accept an object
    // in place of the array.
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("name", "Rust Choir");

    // Grouped by what is wrong: no array or too few elements; a name that is no text, is empty or
    // is a path; a voice outside 0 to 3, not whole or given as text; a first element that is no
    // flag; a fourth that is no text. Many name "Low Tide", so an accepted one would show in the
    // library name.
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
    // Stands at the end of the message both with and without file names, so it is kept in one
    // place for the two comparisons.
    const auto advice = juce::String ("\n\nClick Find and choose the folder that holds these sound files (not the library's own folder), or click Later to choose another library.");
    const juce::String longName ("Grand Piano Sustain Pedal Down Close Microphones Fortissimo Take Number Twelve");

    const struct
    {
        const char* what;
        juce::String files;
        // Compared by the height of the first line against that of a report without files.
        bool smaller; // set smaller than the other texts to stay above the buttons
    } cases[] = {
        {"one file", "choir.wav (1 of 1 sound)", false},
        {"a few and a count", "kick.wav, snare.wav, hat.wav and 12 more (15 of 40 sounds)", false},
        {"long names", longName + " A.wav, " + longName + " B.wav, " + longName + " C.wav and 997 more (1000 of 1000 sounds)", true},
    };

    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    // Measured from a report without file names, whose text is set at the normal size.
    const auto plainLineHeight = window.getMessageLayout().getLine (0).getLineBoundsY().getLength();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        r.rig.send (8013, juce::Array<juce::var>{true, "Rust Choir", 1, c.files});
        ASSERT_TRUE (window.isVisible());
        EXPECT_EQ (window.getFilesText(), c.files);
        EXPECT_EQ (window.getMessageText(), "Some of the audio files for Rust Choir library are missing or damaged: " + c.files + "." + advice);
        // Both limits hold whatever the length of the names: the text stays above the buttons and
        // within the box's width less 50 px, 310 at this size. Long names have to shrink to fit.
        EXPECT_LE (window.getMessageLayout().getHeight(), window.getMessageRoomHeight());
        EXPECT_LE (window.getMessageLayout().getWidth(), (float) window.getDialogArea().getWidth() - 50.0f);
        const auto lineHeight = window.getMessageLayout().getLine (0).getLineBoundsY().getLength();
        // Comparing the two flags checks both directions: long names must be set smaller, and
        // short ones must not be.
        EXPECT_EQ (lineHeight < plainLineHeight, c.smaller) << lineHeight << " against " << plainLineHeight;
    }

    // A report without files says what it always said.
    r.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    // The file names of the report before must not linger when a new one brings none.
    EXPECT_EQ (window.getFilesText(), "");
    EXPECT_EQ (window.getMessageText(), "Some of the audio files for Rust Choir library are missing!" + advice);
}

TEST (LibraryPathChangersTest, SingleChangerShowsNamesWithQuotesAndAccentsAsTheyAre)
{
    // No library is installed, so the window shows a report without needing the library's folder.
    SingleRig r ({});

    // The b and e of the last name are written as \x62\x65 because a hex escape takes in all hex
    // digits that follow it: "\x9cbe" would be read as one escape.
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
    // Painted while hidden, a changer must send nothing; the hiding is tied to being shown.
    paintToImage (*single.window);
    EXPECT_TRUE (single.rig.messages.isEmpty());

    single.rig.send (8013, missingFiles (true, "Rust Choir", 1));
    // Removes the report and the hiding it caused, so the two entries expected below come from the
    // two paints.
    single.rig.messages.clear();
    paintToImage (*single.window);
    paintToImage (*single.window);
    EXPECT_EQ (single.rig.messages, texts ({"toggleOsc: hideOscilloscope", "toggleOsc: hideOscilloscope"}));

    ListRig list ({"Rust Choir"});
    paintToImage (*list.window);
    EXPECT_TRUE (list.rig.messages.isEmpty());
    list.rig.send (8011, true);
    paintToImage (*list.window);
    // The first hiding comes from showing the window, the second from the single paint after it.
    EXPECT_EQ (list.rig.messages, texts ({"8011: true", "toggleOsc: hideOscilloscope", "toggleOsc: hideOscilloscope"}));
}

TEST (LibraryPathChangersTest, ListChangerHasAButtonPerLibraryFolderEvery30PixelsWithoutScrolling)
{
    juce::StringArray names;
    for (int i = 0; i < 18; ++i)
        names.add ("Library " + juce::String (i).paddedLeft ('0', 2));
    // A folder whose name starts with a dot gets a button too, which makes 19.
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
        // Button i starts at 30 + 30 i and is 23 px high, so 7 px stay free between neighbours.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (6, 30 + 30 * i, 350, 23));
    }

    // The order of the buttons is left open: both lists are sorted before they are compared.
    listed.sort (false);
    auto expected = names;
    expected.sort (false);
    EXPECT_EQ (listed, expected);

    // Buttons 0 to 15 are whole, 16 is cut by the bottom edge, the rest lie below it.
    EXPECT_LE (window.getLibraryButton (15)->getBottom(), 525);
    EXPECT_GT (window.getLibraryButton (16)->getBottom(), 525);
    EXPECT_LT (window.getLibraryButton (16)->getY(), 525);
    EXPECT_GE (window.getLibraryButton (17)->getY(), 525);

    // A library added later is listed once the window is shown again and the disk has answered.
    WindowsRig::makeLibraries ({"Latecomer"});
    // The new folder alone changes nothing; the listing is renewed when 8011 shows the window.
    EXPECT_EQ (window.getNumLibraryButtons(), names.size());
    r.rig.send (8011, true);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (window.getNumLibraryButtons(), names.size() + 1);
    // Index 19, the twentieth button, at y 30 + 30 x 19 = 600. It is added after the others, below
    // the visible area.
    EXPECT_EQ (window.getLibraryButton (names.size())->getBounds(), juce::Rectangle<int> (6, 30 + 30 * names.size(), 350, 23));
}

// The libraries folder on a stalled disk: the window is made and shown while the listing is held,
// the message loop runs on, and the window says it is looking (with no button yet) or keeps the
// buttons it had; the answer then brings the buttons, and clicks on them are answered.
TEST (LibraryPathChangersTest, ListChangerListsTheLibrariesOnAStalledDiskWithoutHoldingTheMessageLoop)
{
    for (const bool hadButtons : {false, true})
    {
        SCOPED_TRACE (hadButtons ? "the window had listed the libraries before" : "a window made while the disk stalls");
        WindowsRig rig;
        WindowsRig::makeLibraries ({"Rust Choir", "Glass Bells"});
        // Optional because the hold has to begin at different moments: before the windows are
        // built in the first round, so that their first listing stalls, and after that listing in
        // the second, so that the renewed one does.
        std::optional<sonaplex::test::HeldDiskLooks> held;
        if (!hadButtons)
            held.emplace();
        rig.build();
        auto* window = rig.find<XciTessivLibraryPathChanger>();
        ASSERT_NE (window, nullptr);
        if (hadButtons)
        {
            ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
            held.emplace();
        }

        rig.send (8011, true);
        ASSERT_TRUE (held->holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_TRUE (window->isVisible());
        // A window with buttons keeps them and shows no notice while it lists again; one without
        // says that it is looking.
        EXPECT_TRUE (window->isListingLibraries());
        EXPECT_EQ (window->getNumLibraryButtons(), hadButtons ? 2 : 0);
        EXPECT_EQ (window->getNotice(), hadButtons ? juce::String() : XciTessivLibraryPathChanger::lookingText);

        held->release();
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_FALSE (window->isListingLibraries());
        EXPECT_EQ (window->getNotice(), "");
        ASSERT_EQ (window->getNumLibraryButtons(), 2);

        auto queued = std::make_unique<sonaplex::test::QueuedPathChooser>();
        auto* chooser = queued.get();
        window->setPathChooser (std::move (queued));
        WindowsRig::click (*window->getLibraryButton (1));
        // Checked straight after the click, without pumping: this window asks first and looks at
        // the disk when it has a folder, while the single changer looks first. The empty queue
        // then cancels the question.
        ASSERT_EQ (chooser->titles.size(), 1);
        // The name is taken from the button itself, as the order of the two libraries is not
        // fixed.
        EXPECT_EQ (chooser->titles[0], "Choose the folder that holds the sound files of " + window->getLibraryButton (1)->getButtonText() + ".");
    }
}

TEST (LibraryPathChangersTest, ListChangerMessageSequences)
{
    // Here the window closes first, with 8011 false and the oscilloscope shown, and the folder
    // follows in 8012. That 8012 has two elements and no voice, and no 8015 is sent, because a
    // library is chosen here and not a voice's report answered.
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
             r.chooser->answers.push_back (giveSounds ("Rust Choir", r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, *r.window->getLibraryButton (0)));
         },
         texts ({"8011: true", "toggleOsc: hideOscilloscope", "8011: false", "toggleOsc: showOscilloscope", "8012: [Rust Choir, <sounds>]"}),
         false},
        // Refused beside the buttons: nothing sent, the window stays.
        {"a library answered with a folder that lacks its sounds", [] (ListRig& r)
         {
             // Called for the analysis data it gives the library; the folder it returns is
             // deliberately not the one queued.
             giveSounds ("Rust Choir", r.temp.get());
             r.rig.send (8011, true);
             r.chooser->answers.push_back (elsewhere (r.temp.get()));
             ASSERT_TRUE (clickAndAwaitFolder (*r.window, *r.window->getLibraryButton (0)));
         },
         texts ({"8011: true", "toggleOsc: hideOscilloscope"}),
         true},
        {"a library cancelled", [] (ListRig& r)
         {
             r.rig.send (8011, true);
             // A cancel closes the window like an answer does, but without an 8012. It is complete
             // when the click returns, so there is nothing to wait for.
             WindowsRig::click (*r.window->getLibraryButton (0));
         },
         texts ({"8011: true", "toggleOsc: hideOscilloscope", "8011: false", "toggleOsc: showOscilloscope"}),
         false},
        {"payloads that are no flag", [] (ListRig& r)
         {
             r.rig.send (8011, juce::var());
             // Recorded as "8011: true" like the flag, but no hiding of the oscilloscope follows,
             // which shows that the text was ignored.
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
        auto expected = c.expected;
        for (auto& line : expected)
            line = line.replace ("<sounds>", r.temp.get().getChildFile ("sounds of Rust Choir").getFullPathName());
        EXPECT_EQ (r.rig.messages, expected) << r.rig.messages.joinIntoString ("\n");
        EXPECT_EQ (r.window->isVisible(), c.visibleAfter);
    }
}

TEST (LibraryPathChangersTest, ListChangerAsksAboutTheClickedLibrary)
{
    ListRig r ({"Rust Choir"});
    const auto sounds = giveSounds ("Rust Choir", r.temp.get());
    r.chooser->answers.push_back (sounds);
    // The window has not been shown by 8011 here; its buttons work all the same, as they were
    // listed when it was made.
    ASSERT_TRUE (clickAndAwaitFolder (*r.window, *r.window->getLibraryButton (0)));

    EXPECT_EQ (r.chooser->titles, texts ({"Choose the folder that holds the sound files of Rust Choir."}));
    EXPECT_EQ (r.chooser->startFolders[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (r.window->getLibraryName(), "Rust Choir");
    EXPECT_EQ (r.window->getChosenLocation(), sounds.getFullPathName());
    EXPECT_EQ (r.window->getNotice(), "");

    // A folder without them is refused where the user looks, and the place stays.
    const auto samplesPath = getLibrariesFolder().getChildFile ("Rust Choir/NewSamplesPath.txt");
    const auto stored = samplesPath.loadFileAsString();
    // Shown first, so that the visibility check below means that the refusal left it open.
    r.rig.send (8011, true);
    r.chooser->answers.push_back (elsewhere (r.temp.get()));
    ASSERT_TRUE (clickAndAwaitFolder (*r.window, *r.window->getLibraryButton (0)));
    EXPECT_TRUE (r.window->isVisible());
    // The notice is compared whole: the reason, that nothing was changed, and what to choose, each
    // naming the library clicked.
    EXPECT_EQ (r.window->getNotice(), "\"" + elsewhere (r.temp.get()).getFullPathName() + "\" holds none of the 2 sounds \"Rust Choir\" looks for (bells.wav, choir.wav). Nothing was changed for Rust Choir. Choose the folder that holds its sound files.");
    EXPECT_EQ (samplesPath.loadFileAsString(), stored);
}
// A check on a stalled disk holds neither the message loop nor the window's going; the answer
// once it comes is as before, and to a window gone it is nothing.
TEST (LibraryPathChangersTest, ListChangerChecksTheFolderOnAStalledDiskWithoutHoldingTheMessageLoop)
{
    for (const bool closesFirst : {false, true})
    {
        SCOPED_TRACE (closesFirst ? "the window goes while the check is held" : "the check answers");
        ListRig r ({"Rust Choir"});
        const auto sounds = giveSounds ("Rust Choir", r.temp.get());
        const auto samplesPath = getLibrariesFolder().getChildFile ("Rust Choir/NewSamplesPath.txt");
        const auto stored = samplesPath.loadFileAsString();
        r.rig.send (8011, true);
        r.chooser->answers.push_back (sounds);
        r.rig.messages.clear();

        // Taken just before the click. The question is answered from the queue at once, so the
        // look that stalls is the check of the chosen folder.
        sonaplex::test::HeldDiskLooks held;
        WindowsRig::click (*r.window->getLibraryButton (0));
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_TRUE (r.window->isAwaitingFolder());
        EXPECT_TRUE (r.window->isVisible());
        // Not even the closing messages go out before the check has answered, since a refusal
        // would have to keep the window open.
        EXPECT_TRUE (r.rig.messages.isEmpty()) << r.rig.messages.joinIntoString ("\n");

        if (closesFirst)
        {
            r.rig.build();
            // The rebuild destroyed the window, so the pointer is cleared; the checks for this
            // round use the record and the path file instead.
            r.window = nullptr;
        }
        held.release();
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

        if (closesFirst)
        {
            EXPECT_FALSE (r.rig.messages.joinIntoString ("\n").contains ("8012")) << r.rig.messages.joinIntoString ("\n");
            EXPECT_EQ (samplesPath.loadFileAsString(), stored);
        }
        else
        {
            EXPECT_FALSE (r.window->isAwaitingFolder());
            // The same order as without a stall: closed first, then the folder.
            EXPECT_EQ (r.rig.messages, juce::StringArray (juce::String ("8011: false"), juce::String ("toggleOsc: showOscilloscope"), "8012: [Rust Choir, " + sounds.getFullPathName() + "]"));
        }
    }
}

// The desktop's chooser (a stand-in for zenity) that never answers, as one hidden behind the
// editor or on another desktop: the buttons ask again in its place, Later drops it, and a program
// that closes closes it; whichever question is left, the voice that waited on the fallback gets
// its library back, and the chooser program that never answered is ended and waited for.
TEST (LibraryPathChangersTest, SingleChangerAsksAgainAndAnswersLaterWhileAChooserNeverAnswers)
{
    struct Rig
    {
        // The sounds are given before the stand-in takes PATH: the databases are made by a program on it.
        explicit Rig (const juce::StringArray& libraries)
            : r (libraries)
            , rustChoirSounds (giveSounds ("Rust Choir", r.temp.get()))
            , lowTideSounds (libraries.contains ("Low Tide") ? giveSounds ("Low Tide", r.temp.get()) : juce::File())
            , program (r.temp.get().getChildFile ("stand-in"), "zenity")
        {
            r.window->setPathChooser (std::make_unique<sonaplex::platform::NativePathChooser>());
        }

        void findAndAwaitRun (int run)
        {
            WindowsRig::click (r.window->getFindButton());
            ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                    { return program.runs() == run; },
                                                    sonaplex::test::waitLimitMs));
        }

        SingleRig r;
        juce::File rustChoirSounds, lowTideSounds;
        sonaplex::test::StandInChooser program;
        const sonaplex::test::ScopedEnvironmentVariable noKde{"KDE_FULL_SESSION", nullptr};
    };

    const struct
    {
        const char* what;
        juce::StringArray libraries;
        std::function<void (Rig&)> act;
        juce::StringArray expected;
        bool visibleAfter;
    } cases[] = {
        // The voice goes to the fallback once; the second question's answer is taken.
        {"Find again", {"Amber Glass", "Rust Choir"}, [] (Rig& t)
         {
             t.r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             t.program.neverAnswerRun (1);
             t.program.answerRun (2, t.rustChoirSounds.getFullPathName());
             t.findAndAwaitRun (1);
             // The second click replaces the open question. The voice is on the fallback already,
             // so no further 8015 for "Amber Glass" is expected.
             t.findAndAwaitRun (2);
             ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                     { return !t.r.window->isAwaitingFolder(); },
                                                     sonaplex::test::waitLimitMs));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8012: [Rust Choir, <Rust Choir sounds>, 2]", "8015: [Rust Choir, <Rust Choir sounds>, 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        {"Later", {"Amber Glass", "Rust Choir"}, [] (Rig& t)
         {
             t.r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             t.program.neverAnswerRun (1);
             t.findAndAwaitRun (1);
             // Later has to work while the question is still open: it gives voice 2 its library
             // back with an empty folder, as a cancelled question does.
             WindowsRig::click (t.r.window->getLaterButton());
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8015: [Rust Choir, , 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // What the program does before it saves its session and closes.
        {"the program closing", {"Amber Glass", "Rust Choir"}, [] (Rig& t)
         {
             t.r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             t.program.neverAnswerRun (1);
             t.findAndAwaitRun (1);
             // Ends the open question as cancelled, so the messages are the same as for Later.
             sonaplex::platform::NativePathChooser::closeEveryQuestion();
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8015: [Rust Choir, , 2]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 2"}),
         false},
        // Find for another voice's report: the first voice gets its library back first.
        {"Find about another voice", {"Amber Glass", "Rust Choir", "Low Tide"}, [] (Rig& t)
         {
             t.r.rig.send (8013, missingFiles (true, "Rust Choir", 2));
             t.program.neverAnswerRun (1);
             t.program.answerRun (2, t.lowTideSounds.getFullPathName());
             t.findAndAwaitRun (1);
             // With a question still open, this report alone does not settle voice 2; its library
             // comes back when the next Find replaces the question. The oscilloscope is not shown
             // in between, because the window stays open for voice 3.
             t.r.rig.send (8013, missingFiles (true, "Low Tide", 3));
             t.findAndAwaitRun (2);
             ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                     { return !t.r.window->isAwaitingFolder(); },
                                                     sonaplex::test::waitLimitMs));
         },
         texts ({"8013: [true, Rust Choir, 2]", "toggleOsc: hideOscilloscope", "8015: [Amber Glass, , 2]", "8013: [true, Low Tide, 3]", "toggleOsc: hideOscilloscope", "8015: [Rust Choir, , 2]", "missingAudioFilesAnswered: 2", "8015: [Amber Glass, , 3]", "8012: [Low Tide, <Low Tide sounds>, 3]", "8015: [Low Tide, <Low Tide sounds>, 3]", "toggleOsc: showOscilloscope", "missingAudioFilesAnswered: 3"}),
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig t (c.libraries);
        c.act (t);
        // In every case run 1 is the one that gets no answer. Its process may end a little after
        // the window has moved on, so the loop is pumped until it is gone.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return t.program.isGone (1); },
                                                sonaplex::test::waitLimitMs))
            << "the chooser program that never answered was not ended and waited for: " << t.program.describe (1);
        auto expected = c.expected;
        for (auto& line : expected)
            for (const auto* library : {"Rust Choir", "Low Tide"})
                line = line.replace ("<" + juce::String (library) + " sounds>", t.r.temp.get().getChildFile ("sounds of " + juce::String (library)).getFullPathName());
        EXPECT_EQ (t.r.rig.messages, expected) << t.r.rig.messages.joinIntoString ("\n");
        EXPECT_EQ (t.r.window->isVisible(), c.visibleAfter);
        EXPECT_FALSE (t.r.window->isAwaitingFolder());
    }
}

TEST (LibraryPathChangersTest, ListChangerAsksAgainWhileAChooserNeverAnswers)
{
    ListRig r ({"Rust Choir"});
    const sonaplex::test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);
    const auto sounds = giveSounds ("Rust Choir", r.temp.get());
    // Made after the sounds, because it takes over PATH and the databases are made by a program
    // found there.
    const sonaplex::test::StandInChooser program (r.temp.get().getChildFile ("stand-in"), "zenity");
    r.window->setPathChooser (std::make_unique<sonaplex::platform::NativePathChooser>());
    // One line per run in the order of the clicks below: the first is replaced, the second
    // answers, the third is closed from outside.
    program.neverAnswerRun (1);
    program.answerRun (2, sounds.getFullPathName());
    program.neverAnswerRun (3);

    r.rig.send (8011, true);
    for (const auto run : {1, 2})
    {
        WindowsRig::click (*r.window->getLibraryButton (0));
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return program.runs() == run; },
                                                sonaplex::test::waitLimitMs));
    }
    // Both conditions are needed: the second question's folder has been handled, and the program
    // of the replaced first question has ended.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !r.window->isAwaitingFolder() && program.isGone (1); },
                                            sonaplex::test::waitLimitMs));
    const auto taken = "8012: [Rust Choir, " + sounds.getFullPathName() + "]";
    // A single 8011 false for two clicks: the replaced question is dropped quietly and does not
    // close the window as a cancel would.
    EXPECT_EQ (r.rig.messages, juce::StringArray ("8011: true", "toggleOsc: hideOscilloscope", "8011: false", "toggleOsc: showOscilloscope", taken))
        << r.rig.messages.joinIntoString ("\n");

    // Closed with the program: as cancelled.
    r.rig.messages.clear();
    r.rig.send (8011, true);
    WindowsRig::click (*r.window->getLibraryButton (0));
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return program.runs() == 3; },
                                            sonaplex::test::waitLimitMs));
    sonaplex::platform::NativePathChooser::closeEveryQuestion();
    // Checked without pumping, so the cancel must have reached the window by the time
    // closeEveryQuestion returns. The program's own end is waited for further down.
    EXPECT_FALSE (r.window->isAwaitingFolder());
    EXPECT_FALSE (r.window->isVisible());
    EXPECT_EQ (r.rig.messages, texts ({"8011: true", "toggleOsc: hideOscilloscope", "8011: false", "toggleOsc: showOscilloscope"})) << r.rig.messages.joinIntoString ("\n");
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return program.isGone (3); },
                                            sonaplex::test::waitLimitMs));
}
} // namespace default_windows::test
