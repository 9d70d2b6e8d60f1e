#pragma once

#include "DialogsTestSupport.h"

#include <HeldDiskLooks.h>

#include <Source/Default Windows/PresetFileOperations.h>
#include <Source/Default Windows/PresetManagerListView.h>
#include <Source/Default Windows/PresetMoveCopyOperation.h>
#include <Source/Default Windows/SonaplexProSavePresetDialog.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryTrash.h>

namespace sonaplex::test::dialogs
{
/** Runs the message loop until the looks and changes asked so far have answered, and the
    listings their answers asked for too. */
inline void settleLibraryLooks()
{
    // A change's answer asks for listings, a listing's answer may ask for one more.
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
}

/** The preset manager's panes over the plug-in's target inside the editor, with helpers to reach
    entries, answer the prompts and read what was shown. */
class PresetManagerFixture : public DialogsFixture
{
protected:
    PresetManagerFixture()
    {
        vesk::getTrashFolder().deleteRecursively();
    }

    ~PresetManagerFixture() override
    {
        if (view != nullptr)
            editor->removeChildComponent (view.get());

        view.reset();
        vesk::getTrashFolder().deleteRecursively();
    }

    /** (Re)builds the panes, 600 x 400 inside the editor. */
    PresetManagerListView& makeView (float rowHeight = 16.0f)
    {
        view.reset();
        view = std::make_unique<PresetManagerListView> (*getTarget(), processor.getRouter(), rowHeight);
        view->onPresetLoaded = [this]
        { messages.add ("closed"); };
        editor->addAndMakeVisible (*view);
        view->setBounds (20, 40, 600, 400);
        settle();
        return *view;
    }

    /** What the panes show once the disk has answered (settleLibraryLooks). */
    static void settle() { settleLibraryLooks(); }

    /** The user root's entry. */
    vesk::LibraryFile::Ptr userRoot() { return getTarget()->getSuperRoot()->getChild ("main"); }

    /** The factory root's entry. */
    vesk::LibraryFile::Ptr factoryRoot()
    {
        vesk::LibraryFile::List roots;
        getTarget()->getSuperRoot()->getChildFolders (roots);
        return roots[1];
    }

    /** An entry for a path below the user root, parents along the path. */
    vesk::LibraryFile::Ptr entry (const juce::String& relativePath)
    {
        auto e = userRoot();

        for (const auto& part : juce::StringArray::fromTokens (relativePath, "/", {}))
            e = e != nullptr ? e->getChild (part) : nullptr;

        return e;
    }

    /** The display names of the listed presets, in order. */
    juce::StringArray listedNames() const
    {
        juce::StringArray names;

        for (auto* file : view->getFiles())
            names.add (file->getDisplayName());

        return names;
    }

    /** The last operation kept by the view. */
    PresetFileOperation* lastOperation() const { return view->getOperations().getLast(); }

    /** Chooses a context-menu item for the entry. */
    void choose (const vesk::LibraryFile::Ptr& file, int item)
    {
        PresetFileOperations::handleMenuResult (*view, file, item);
        settle();
    }

    /** Answers the name prompt of the last operation: the text, then "OK" (or "CANCEL"). */
    void answerName (SonaplexProSavePresetDialog* dialog, const juce::String& text, bool ok = true)
    {
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor()->setText (text, false);
        clickAndWait (*dialog->getButton (ok ? 0 : 1), *dialog);
    }

    /** Clicks the conflict prompt's button of the move or copy. */
    void answerConflict (PresetMoveCopyOperation& operation, int button)
    {
        auto* dialog = operation.getConflictDialog();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (dialog->isVisible());
        clickAndWait (*dialog->getButton (button), *dialog);
    }

    static void clickAndWait (juce::Button& button, juce::Component& dialog)
    {
        button.triggerClick();
        ASSERT_TRUE (pumpUntil ([&dialog]
                                { return !dialog.isVisible(); },
                                sonaplex::test::waitLimitMs));
        settle();
    }

    /** The messages to "notify/error" so far, then forgets them. */
    juce::StringArray takeErrors()
    {
        juce::StringArray errors;

        for (const auto& m : messages)
            if (m.startsWith ("notify/error: "))
                errors.add (m.fromFirstOccurrenceOf ("notify/error: ", false, false));

        messages.clear();
        return errors;
    }

    std::unique_ptr<PresetManagerListView> view;
};
} // namespace sonaplex::test::dialogs
