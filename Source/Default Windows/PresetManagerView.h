#pragma once

#include "PresetFileOperation.h"

#include <vesk_plugin/presets/ConfigurationTarget.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vesk
{
class MessageRouter;
}

/** What the preset manager's file operations work through: the target, its folder shown, the
    operations waiting for the user or the disk, the row height the tree reads, the router errors
    go to, and the library's lane of the disk looks (ConfigurationTarget::getDiskLane), in which
    every look at the library and every change to it is made, one after the other in the order
    asked, however slow the disk. Registers with the target for refreshes while it lives.
    Message thread. */
class PresetManagerView : public juce::Component
{
public:
    PresetManagerView (vesk::ConfigurationTarget& target, vesk::MessageRouter& router);
    ~PresetManagerView() override;

    /** Shows the folder's presets; the base only remembers the folder. */
    virtual void setFolder (vesk::LibraryFile::Ptr folder);
    /** Lists anew what is shown, off the message thread; what is shown stays until the disk
        answers. */
    virtual void refresh() = 0;

    /** What the message thread runs once a look or change has been made. */
    using Answer = std::function<void()>;

    /** Runs look on a disk looks' thread once every look and change asked before in the library's
        lane has ended; the answer it returns runs on the message thread, unless the view is gone
        by then. */
    void lookAtLibrary (std::function<Answer()> look);

    /** Runs change as lookAtLibrary runs a look; after its answer, the target's listeners (this
        view, the preset menus) list the library anew. */
    void changeLibrary (std::function<Answer()> change);

    /** How many changes asked have not answered yet. */
    int getNumChangesPending() const noexcept { return changesPending; }

    /** Drops the finished operations, then keeps the new one. */
    void addOperation (std::unique_ptr<PresetFileOperation> operation);
    /** The operations kept. */
    const juce::OwnedArray<PresetFileOperation>& getOperations() const noexcept { return operations; }

    /** The target's file kind ("preset"), the extension of its preset files. */
    juce::String getFileKind() const;
    /** Sends the text to "notify/error". */
    void postError (const juce::String& text);

    /** The target. */
    vesk::ConfigurationTarget& getTarget() const noexcept { return target; }
    /** The router. */
    vesk::MessageRouter& getRouter() const noexcept { return router; }
    /** The folder whose presets are shown, or null. */
    vesk::LibraryFile::Ptr getCurrentFolder() const { return currentFolder; }

    /** The base row height: tree items are 1.4 times it, list rows 1.3 times. */
    float getRowHeight() const noexcept { return rowHeight; }
    /** Sets the base row height (tree items follow at once). */
    void setRowHeight (float newRowHeight) noexcept { rowHeight = newRowHeight; }

    /** Called after a preset has been loaded from the list, to close the window. */
    std::function<void()> onPresetLoaded;

protected:
    vesk::LibraryFile::Ptr currentFolder;

private:
    juce::OwnedArray<PresetFileOperation> operations;
    vesk::ConfigurationTarget& target;
    vesk::MessageRouter& router;
    float rowHeight = 16.0f;
    int changesPending = 0;
    vesk::ConfigurationTarget::RefreshTrigger refreshTrigger;

    JUCE_DECLARE_NON_COPYABLE (PresetManagerView)
};
