/*
 * Drives the library deletion dialog through the messages it listens to and checks its texts,
 * button layout, painted button faces and the messages it sends back. Each test builds a rig,
 * sends an address with a name, clicks where needed and compares the dialog or the rig's message
 * record. The dialog itself only asks: "Yes" sends a request, and the library lists do the moving
 * to the trash on the disk looks' thread. Tests that look at tiles or folders therefore wait for
 * earlier disk answers first.
 */
#include "DefaultWindowsTestSupport.h"

#include <HeldDiskLooks.h>

#include <Source/Constants/LibraryFolders.h>
#include <Source/Default Windows/XciSonaplexProDeleteLibraryDialog.h>
#include <Source/LibraryBrowser/LibraryList.h>
#include <vesk_plugin/presets/LibraryTrash.h>

#include <gtest/gtest.h>

#include <functional>

namespace default_windows::test
{
namespace
{
    const juce::Colour buttonFace (0xff424c57);

    // Makes the library folders, rebuilds the windows over them and then looks up the dialog. The
    // lookup has to come last, because build() replaces the windows and a pointer taken earlier
    // would refer to a dialog that is gone.
    struct DeletionRig
    {
        explicit DeletionRig (const juce::StringArray& libraries = {})
        {
            WindowsRig::makeLibraries (libraries);
            rig.build();
            dialog = rig.find<XciSonaplexProDeleteLibraryDialog>();
        }

        SonaplexProBasicWindowHolder& frame() { return dialog->getFrame(); }

        WindowsRig rig;
        // Borrowed from the rig's windows, so it is valid until the rig is built again or
        // destroyed.
        XciSonaplexProDeleteLibraryDialog* dialog = nullptr;
    };

    juce::StringArray tileNames (const LibraryList& list)
    {
        juce::StringArray names;
        // The last tile stands for no library and is left out: two libraries give three tiles, and
        // i runs over 0 and 1.
        for (int i = 0; i < list.getNumTiles() - 1; ++i)
            names.add (list.getTile (i)->getButtonText());
        return names;
    }
} // namespace

TEST (LibraryDeletionDialogTest, EachMessageOpensItsMode)
{
    // The addresses are compared as literal text, so the ones beginning with "ibrary" have to stay
    // spelled as they are. The name is a var so that a row can pass a number as well as a text.
    const struct
    {
        const char* address;
        juce::var name;
        const char* title;
        const char* body;
        bool hasButtons;
    } modes[] = {
        {"confirm_library_deletion", "Low Tide", "Confirm Library Deletion", "Are you sure you want to delete the Low Tide library?", true},
        {"ibrary_to_be_deleted_is_in_use", "Low Tide", "Library is currently being used!", "\n\nYou can not delete a library that is being used. Please either remove it from the voice it's being used or select a different library to delete.", false},
        {"ibrary_was_deleted", "Low Tide", "Library Succesfully Deleted", "Low Tide library was succesfully deleted", false},
        // A number is shown in its text form.
        {"confirm_library_deletion", 42, "Confirm Library Deletion", "Are you sure you want to delete the 42 library?", true},
    };

    for (const auto& m : modes)
    {
        SCOPED_TRACE (m.address);
        // A new rig per row, so that a window left open by the row before cannot satisfy the
        // visibility checks.
        DeletionRig r;
        r.rig.send (m.address, m.name);

        EXPECT_TRUE (r.frame().isVisible());
        EXPECT_EQ (r.frame().getWindowTitle(), m.title);
        EXPECT_EQ (r.dialog->getMessageText(), m.body);
        EXPECT_EQ (r.dialog->getLibraryName(), m.name.toString());
        // The two ways out exclude each other: a question has Yes and No but no closing X, a
        // notice has the X and its label but no Yes and No.
        EXPECT_EQ (r.dialog->getYesButton().isVisible(), m.hasButtons);
        EXPECT_EQ (r.dialog->getNoButton().isVisible(), m.hasButtons);
        EXPECT_EQ (r.frame().getCloseButton().isVisible(), !m.hasButtons);
        EXPECT_EQ (r.frame().getCloseLabel().isVisible(), !m.hasButtons);
        EXPECT_LE (r.dialog->getMessageLayout().getWidth(), 352.0f);
    }
}

TEST (LibraryDeletionDialogTest, TheButtonsLieAtTheBottomOfTheBoxOf720By525)
{
    DeletionRig r;
    ASSERT_EQ (r.frame().getBounds(), juce::Rectangle<int> (0, 100, 720, 525));
    // The box is centred in the frame: (720 - 392) / 2 = 164 and (525 - 223) / 2 = 151. The dialog
    // starts 30 px lower, at 181, and takes the remaining 223 - 30 = 193 px. Inside it the buttons
    // leave 100 px on both sides, as 220 + 72 = 292 and 392 - 292 = 100.
    EXPECT_EQ (r.frame().getWindowBounds(), juce::Rectangle<int> (164, 151, 392, 223));
    EXPECT_EQ (r.dialog->getBounds(), juce::Rectangle<int> (164, 181, 392, 193));
    EXPECT_EQ (r.dialog->getYesButton().getBounds(), juce::Rectangle<int> (100, 133, 72, 30));
    EXPECT_EQ (r.dialog->getNoButton().getBounds(), juce::Rectangle<int> (220, 133, 72, 30));

    // The confirmation has to be open before painting, since Yes and No are hidden in the other
    // modes. The sampled points come to (276, 329) and (396, 329), 12 px in from each button's
    // left edge and halfway down its 30 px.
    r.rig.send ("confirm_library_deletion", "Low Tide");
    const auto image = paintToImage (r.frame());

    // The faces of "Yes" and "No" beside their captions, in the frame's coordinates.
    for (const auto& point : {juce::Point<int> (164 + 100 + 12, 181 + 133 + 15), juce::Point<int> (164 + 220 + 12, 181 + 133 + 15)})
        EXPECT_TRUE (isNear (image.getPixelAt (point.x, point.y), buttonFace)) << toText (image.getPixelAt (point.x, point.y));
}

TEST (LibraryDeletionDialogTest, MessageSequences)
{
    // The expected lists hold the test's own messages as well as the dialog's answers, in order,
    // so an extra, lost or swapped message fails the comparison.
    const struct
    {
        const char* what;
        std::function<void (DeletionRig&)> act;
        juce::StringArray expected;
    } cases[] = {
        {"Yes", [] (DeletionRig& r)
         {
             r.rig.send ("confirm_library_deletion", "Low Tide");
             WindowsRig::click (r.dialog->getYesButton());
         },
         texts ({"confirm_library_deletion: Low Tide", "ibrary_should_be_deleted: Low Tide", "toggleOsc: showOscilloscope"})},
        {"No", [] (DeletionRig& r)
         {
             r.rig.send ("confirm_library_deletion", "Low Tide");
             WindowsRig::click (r.dialog->getNoButton());
         },
         texts ({"confirm_library_deletion: Low Tide", "toggleOsc: showOscilloscope"})},
        {"the in-use notice, closed with its X", [] (DeletionRig& r)
         {
             r.rig.send ("ibrary_to_be_deleted_is_in_use", "Low Tide");
             WindowsRig::click (r.frame().getCloseButton());
         },
         texts ({"ibrary_to_be_deleted_is_in_use: Low Tide", "toggleOsc: showOscilloscope"})},
        // "Yes" deletes the library asked about last, never one a bad message named.
        {"Yes after a bad confirmation", [] (DeletionRig& r)
         {
             r.rig.send ("confirm_library_deletion", "Low Tide");
             // The name with a path in it is refused without closing the question or replacing its
             // library, so the click below still answers for "Low Tide".
             r.rig.send ("confirm_library_deletion", "../Low Tide");
             WindowsRig::click (r.dialog->getYesButton());
         },
         texts ({"confirm_library_deletion: Low Tide", "confirm_library_deletion: ../Low Tide", "ibrary_should_be_deleted: Low Tide", "toggleOsc: showOscilloscope"})},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeletionRig r;
        c.act (r);
        EXPECT_EQ (r.rig.messages, c.expected) << r.rig.messages.joinIntoString ("\n");
        EXPECT_FALSE (r.frame().isVisible());
    }
}

TEST (LibraryDeletionDialogTest, YesMovesAnUnusedLibraryToTheTrashThroughTheLibraryLists)
{
    DeletionRig r ({"Low Tide", "Rust Choir"});
    // Lies beside the libraries folder, exactly where "../Keep Me" leads from inside it.
    const auto outside = getLibrariesFolder().getSiblingFile ("Keep Me");
    ASSERT_TRUE (outside.createDirectory());

    // The four voices' lists, as the library views hold them.
    juce::OwnedArray<LibraryList> lists;
    // All four lists hear the same request, and each has to drop the tile of the deleted library.
    for (int voice = 0; voice < 4; ++voice)
        lists.add (std::make_unique<LibraryList> (r.rig.config, voice));
    // The lists read the folder on another thread; without this wait the tiles may not be there
    // yet.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    ASSERT_EQ (tileNames (*lists[0]), texts ({"Low Tide", "Rust Choir"}));

    r.rig.send ("confirm_library_deletion", "Low Tide");
    WindowsRig::click (r.dialog->getYesButton());
    // The move to the trash is awaited too, or the folder checks could run before it.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

    EXPECT_FALSE (getLibrariesFolder().getChildFile ("Low Tide").exists());
    EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("files/Low Tide/NewSamplesPath.txt").existsAsFile());
    EXPECT_TRUE (getLibrariesFolder().getChildFile ("Rust Choir").isDirectory());
    for (auto* list : lists)
        EXPECT_EQ (tileNames (*list), texts ({"Rust Choir"}));

    // A request that names no library inside the root is refused where the deletion happens.
    r.rig.send ("ibrary_should_be_deleted", "../Keep Me");
    // This request went past the dialog's own name check straight to the lists. Waiting matters
    // here, because the folder would also still exist if a deletion were merely pending.
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (outside.isDirectory());
    outside.deleteRecursively();
}

TEST (LibraryDeletionDialogTest, MessagesWithoutALibraryNameLeaveTheDialogAsItWas)
{
    DeletionRig r ({"Low Tide"});
    juce::DynamicObject::Ptr object (new juce::DynamicObject());

    // Void, empty and blank names, names that are paths or start with a dot, and values that are
    // no text. One rig serves all 3 x 10 messages, so a single accepted one would leave its name
    // or title behind for the checks that follow.
    const juce::var names[] = {juce::var(), "", " ", "..", "../Low Tide", "Low/Tide", "/tmp", ".Low Tide", juce::Array<juce::var>{"Low Tide"}, juce::var (object.get())};

    for (const auto* address : {"confirm_library_deletion", "ibrary_to_be_deleted_is_in_use", "ibrary_was_deleted"})
    {
        for (const auto& name : names)
        {
            SCOPED_TRACE (juce::String (address) + " " + describe (name));
            r.rig.send (address, name);
            EXPECT_FALSE (r.frame().isVisible());
            // A single space and the title "Window" are what the dialog holds before its first
            // accepted message.
            EXPECT_EQ (r.dialog->getLibraryName(), " ");
            EXPECT_EQ (r.frame().getWindowTitle(), "Window");
        }
    }

    // Only the messages themselves were sent, and the library is still there.
    EXPECT_EQ (r.rig.messages.size(), 3 * (int) std::size (names));
    EXPECT_TRUE (getLibrariesFolder().getChildFile ("Low Tide/NewSamplesPath.txt").existsAsFile());
}

TEST (LibraryDeletionDialogTest, NamesWithQuotesAndAccentsAreAskedAboutAsTheyAre)
{
    // The second name is given as UTF-8 bytes through CharPointer_UTF8, because a juce::String
    // made from a plain char pointer expects ASCII.
    for (const auto& name : {juce::String ("Rust \"Choir\""), juce::String (juce::CharPointer_UTF8 ("B\xc3\xa9z\xc3\xa9 \xe6\x97\xa5"))})
    {
        SCOPED_TRACE (name);
        const juce::StringArray libraries (name);
        DeletionRig r (libraries);
        juce::OwnedArray<LibraryList> lists;
        lists.add (std::make_unique<LibraryList> (r.rig.config, 0));
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

        r.rig.send ("confirm_library_deletion", name);
        EXPECT_EQ (r.dialog->getMessageText(), "Are you sure you want to delete the " + name + " library?");
        WindowsRig::click (r.dialog->getYesButton());
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

        EXPECT_FALSE (getLibrariesFolder().getChildFile (name).exists());
        // The trash keeps the folder under its unchanged name, so quotes and accents have to
        // survive the message, the list and the move.
        EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("files").getChildFile (name).isDirectory());
    }
}
} // namespace default_windows::test
