/*
 * Shows the name entry and yes/no dialogs in a bare editor and checks their layout, painting, text
 * filter, shortcuts and answers. Each dialog is handed a component, finds the editor above it and
 * lays itself over that whole editor. The caller owns the returned dialog: a press hides it and
 * passes the button's index to onResult, but it stays a child of the editor until the owner
 * destroys it. Positions are fixed numbers, so a change of layout also moves the points sampled in
 * the painting test.
 */
#include "DialogsTestSupport.h"

#include <Source/Default Windows/SonaplexProSavePresetDialog.h>

namespace
{
using namespace sonaplex::test::dialogs;

struct DialogInEditor : public testing::Test
{
    juce::AudioProcessorGraph processor; // any processor will do for a bare editor
    // Declared after the processor it refers to, so it is destroyed first.
    TestEditor editor{processor};
    juce::Component inside;

    DialogInEditor() { editor.addAndMakeVisible (inside); }
};

TEST_F (DialogInEditor, NameEntryLaysOutOverTheWholeEditorAtTheGivenPlaces)
{
    auto dialog = showNameEntryDialog ("Save Preset", "Enter preset name", &inside, "Untitled");
    ASSERT_TRUE (dialog->isAttached());
    // The parent is the editor, not the component the dialog was given.
    EXPECT_EQ (dialog->getParentComponent(), &editor);
    EXPECT_EQ (dialog->getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (dialog->isVisible() && dialog->isAlwaysOnTop());

    // The panel is 60 % of the editor's width and centred: 144 + 432 + 144 = 720.
    EXPECT_EQ (dialog->getPanelBounds(), juce::Rectangle<int> (144, 156, 432, 312));
    // The rows are inset by 20 from the panel and stacked without gaps: 176 + 30 = 206, + 70 =
    // 276, + 40 = 316. The button column takes the remaining 132, down to 448, which is 20 above
    // the panel's bottom at 468.
    EXPECT_EQ (dialog->getTitle().getBounds(), juce::Rectangle<int> (164, 176, 392, 30));
    EXPECT_EQ (dialog->getText().getBounds(), juce::Rectangle<int> (164, 206, 392, 70));
    EXPECT_EQ (dialog->getTextEditor()->getBounds(), juce::Rectangle<int> (164, 276, 392, 40));
    EXPECT_EQ (dialog->getButtonColumn().getBounds(), juce::Rectangle<int> (164, 316, 392, 132));

    for (int i = 0; i < 2; ++i)
    {
        // A button's own bounds are relative to its parent, so they are converted before being
        // compared with editor positions.
        const auto inEditor = editor.getLocalArea (dialog->getButton (i), dialog->getButton (i)->getLocalBounds());
        EXPECT_EQ (inEditor, juce::Rectangle<int> (308, 341 + 55 * i, 80, 30)) << i;
        EXPECT_EQ (dialog->getCaption (i)->getBounds(), dialog->getButton (i)->getBounds());
    }

    EXPECT_EQ (dialog->getCaption (0)->getText(), "OK");
    EXPECT_EQ (dialog->getCaption (1)->getText(), "CANCEL");
    EXPECT_EQ (dialog->getEnteredText(), "Untitled");
    EXPECT_EQ (dialog->getTitle().getText().getText(), "Save Preset");
    EXPECT_EQ (dialog->getText().getText().getText(), "Enter preset name");

    // The wide editor: the dialog follows and its panel is 60 % of it.
    editor.setSize (1080, 625);
    EXPECT_EQ (dialog->getWidth(), 1080);
    EXPECT_EQ (dialog->getPanelBounds().getWidth(), 648);
}

TEST_F (DialogInEditor, PaintsTheBackdropPanelAndField)
{
    // Opened with an empty name, so no letters can cover the points sampled in the field.
    auto dialog = showNameEntryDialog ("Save Preset", "Enter preset name", &inside, "");
    const auto image = paintToImage (editor);
    const auto backdrop = over (juce::Colours::black, juce::Colour (0xe6181d24));

    EXPECT_TRUE (isNear (image.getPixelAt (10, 10), backdrop)) << image.getPixelAt (10, 10).toString();
    EXPECT_TRUE (isNear (image.getPixelAt (700, 600), backdrop));
    // The panel's gradient starts at #29313B under the top line and ends near #151A21.
    EXPECT_FALSE (isNear (image.getPixelAt (150, 170), backdrop, 6));
    // The point is 28 above the panel's bottom, where the gradient has not quite reached its end
    // colour, hence the wider tolerance.
    EXPECT_TRUE (isNear (image.getPixelAt (150, 440), juce::Colour (0xff151a21), 12)) << image.getPixelAt (150, 440).toString();
    // The field is white where no text is, from its left edge to its right edge.
    EXPECT_EQ (image.getPixelAt (540, 296), juce::Colour (0xffffffff));
    // The field covers x 164 to 556 and y 276 to 316. This point and the next lie one pixel inside
    // opposite corners; the two after them lie two pixels outside its left and bottom edges.
    EXPECT_EQ (image.getPixelAt (165, 277), juce::Colour (0xffffffff));
    EXPECT_EQ (image.getPixelAt (554, 314), juce::Colour (0xffffffff));
    EXPECT_NE (image.getPixelAt (162, 296), juce::Colour (0xffffffff));
    EXPECT_NE (image.getPixelAt (360, 318), juce::Colour (0xffffffff));

    // The two buttons stand out of the panel in their rows, and nothing lies between them.
    for (const auto y : {341 + 9, 396 + 9})
    {
        // The panel's colour changes with height, so each button is compared with the panel at the
        // same y, 8 left of the button's edge at 308.
        const auto panel = image.getPixelAt (300, y);
        EXPECT_FALSE (isNear (image.getPixelAt (325, y), panel, 6)) << y;
        EXPECT_FALSE (isNear (image.getPixelAt (370, y), panel, 6)) << y;
    }

    // The first button ends at 371 and the second starts at 396, so 382 falls in the gap.
    EXPECT_TRUE (isNear (image.getPixelAt (325, 382), image.getPixelAt (300, 382), 6));
    // The shadow falls right of and below the panel.
    EXPECT_NE (image.getPixelAt (577, 300), backdrop);
}

TEST_F (DialogInEditor, TypingAndPastingKeepOnlyNameCharactersAndSixtyFourOfThem)
{
    const juce::String longName = juce::String::repeatedString ("Ab", 100);
    auto dialog = showNameEntryDialog ("RENAME", "Enter New Name", &inside, longName);
    auto& field = *dialog->getTextEditor();

    // What the dialog was opened with stays whole, however long.
    EXPECT_EQ (dialog->getEnteredText(), longName);

    // Characters are dropped one by one and the rest is kept, rather than the whole text being
    // refused. Letters, digits, spaces, underscores and hyphens pass; slashes, dots, quotes, tabs
    // and accented letters do not.
    const struct
    {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"a/b", "ab"},
        {"Pad.v2", "Padv2"},
        {"caf\xc3\xa9", "caf"},
        {"\"quoted\"", "quoted"},
        {"../up", "up"},
        {"Snare_01 - Dry", "Snare_01 - Dry"},
        {"tab\there", "tabhere"},
    };

    for (const auto& c : cases)
    {
        field.setText ({}, false);
        // Inserting at the caret goes through the field's input filter as typing does, whereas
        // setText bypasses it. That is also why the field can be emptied directly before each
        // case.
        field.insertTextAtCaret (juce::CharPointer_UTF8 (c.typed));
        EXPECT_EQ (dialog->getEnteredText(), juce::String (juce::CharPointer_UTF8 (c.expected))) << c.typed;
    }

    field.setText ({}, false);
    field.insertTextAtCaret (juce::String::repeatedString ("x", 50));
    field.insertTextAtCaret (juce::String::repeatedString ("y", 50));
    // The second paste is shortened, not rejected: after 50 x only 14 y still fit into 64.
    EXPECT_EQ (dialog->getEnteredText().length(), SonaplexProSavePresetDialog::maximumTypedLength);
    EXPECT_TRUE (dialog->getEnteredText().endsWith ("y"));
}

TEST_F (DialogInEditor, KeysAndButtonsOfTheTwoForms)
{
    auto names = showNameEntryDialog ("Save Preset", "Enter preset name", &inside, "");
    auto question = showYesNoDialog ("SAVE", "Overwrite existing preset with this name?", &inside);

    const juce::KeyPress returnKey (juce::KeyPress::returnKey);
    const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);

    EXPECT_TRUE (names->getButton (0)->isRegisteredForShortcut (returnKey));
    EXPECT_TRUE (names->getButton (1)->isRegisteredForShortcut (escapeKey));
    // Return confirms a name but not an overwrite, which needs a deliberate YES; Escape cancels
    // both forms.
    EXPECT_FALSE (question->getButton (0)->isRegisteredForShortcut (returnKey));
    EXPECT_TRUE (question->getButton (1)->isRegisteredForShortcut (escapeKey));
    EXPECT_EQ (question->getCaption (0)->getText(), "YES");
    EXPECT_EQ (question->getCaption (1)->getText(), "NO");
    EXPECT_EQ (question->getTextEditor(), nullptr);
    // A dialog without a field answers with an empty string, so callers need not check which form
    // they hold.
    EXPECT_EQ (question->getEnteredText(), "");

    // The field lets Return and Escape through to the shortcuts.
    EXPECT_FALSE (names->getTextEditor()->keyPressed (returnKey));
    EXPECT_FALSE (names->getTextEditor()->keyPressed (escapeKey));

    // Without a field the question lays its buttons directly below the text.
    EXPECT_EQ (question->getButtonColumn().getY(), 276);
}

TEST_F (DialogInEditor, APressHidesTheDialogAndReportsItsIndexOnce)
{
    for (int pressed = 0; pressed < 2; ++pressed)
    {
        auto dialog = showYesNoDialog ("SAVE", "Overwrite existing preset with this name?", &inside);
        // Results are collected in a list, so a second report arriving before the check would show
        // as an extra entry.
        std::vector<int> results;
        dialog->onResult = [&] (int index)
        { results.push_back (index); };

        dialog->getButton (pressed)->triggerClick();
        // triggerClick only posts the click, so nothing is reported until the message loop has
        // run.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !results.empty(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (results, std::vector<int> ({pressed}));
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (dialog->getParentComponent(), &editor);

        dialog.reset();
        // Destroying the dialog removes it from the editor, leaving only the component added by
        // the fixture.
        EXPECT_EQ (editor.getNumChildComponents(), 1);
    }
}

TEST (SavePresetDialog, OutsideAnEditorItIsNeitherAttachedNorAnswerable)
{
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    // With no editor above the child the call still returns a dialog, so a caller has to ask
    // isAttached() before waiting for an answer.
    auto dialog = showNameEntryDialog ("Save Preset", "Enter preset name", &child, "x");
    EXPECT_FALSE (dialog->isAttached());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
}
} // namespace
