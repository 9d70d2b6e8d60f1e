#pragma once

#include "PresetFileOperation.h"
#include "PresetFileOperations.h"
#include "PresetFolderTree.h"
#include "PresetFolderTreeItem.h"
#include "PresetListItem.h"
#include "PresetManagerListView.h"
#include "PresetManagerView.h"
#include "PresetMoveCopyOperation.h"
#include "PresetNewFolderOperation.h"
#include "PresetRenameOperation.h"
#include "PresetTrashOperation.h"
#include "SonaplexProBasicWindowHolder.h"

#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/toolkit/XmlComponentInterface.h>

/** The preset manager: a framed window with the folder tree of a configuration target's library
    and the presets below the chosen folder. "notify/open_preset_manager_with_instance_tag" opens
    it on the target of that tag; the frame's "X" or loading a preset closes it. Opening again
    keeps folder, selection and scroll position. Message thread. */
class XciSonaplexProConfigurationManagerView : public vesk::XmlComponentInterface,
                                               public juce::Component,
                                               public SonaplexProBasicWindowHolder::Listener
{
public:
    using View = PresetManagerView;
    using ListView = PresetManagerListView;
    using FolderTree = PresetFolderTree;
    using LibraryFileTreeItem = PresetFolderTreeItem;
    using LibraryFileListItem = PresetListItem;
    using LibraryFileOperations = PresetFileOperations;
    using Operation = PresetFileOperation;
    using RenameOperation = PresetRenameOperation;
    using NewFolderOperation = PresetNewFolderOperation;
    using TrashOperation = PresetTrashOperation;
    using MoveCopyOperation = PresetMoveCopyOperation;

    explicit XciSonaplexProConfigurationManagerView (const vesk::ObjConfig& config);
    ~XciSonaplexProConfigurationManagerView() override;

    /** The frame, which the editor holds. */
    juce::Component* getComponent() override { return &frame; }
    /** Takes a "row_height" above 8 as the base row height; the tree follows at once, the list
        when it is next built. */
    void configure() override;

    void resized() override;
    void windowHidden() override {}

    /** The frame. */
    SonaplexProBasicWindowHolder& getFrame() noexcept { return frame; }
    /** The panes, or null without a target. */
    ListView* getListView() const noexcept { return listView.get(); }
    /** The target shown, or null. */
    vesk::ConfigurationTarget* getTarget() const noexcept { return target; }
    /** The base row height. */
    float getRowHeight() const noexcept { return rowHeight; }

private:
    void open (const juce::String& instanceTag);
    void buildListView();
    void closeAfterLoading();

    vesk::ConfigurationTarget* target = nullptr;
    float rowHeight = 16.0f;
    SonaplexProBasicWindowHolder frame;
    vesk::AutoMessageHandler<vesk::MessageRouterProxy> messages;
    std::unique_ptr<ListView> listView;

    JUCE_DECLARE_NON_COPYABLE (XciSonaplexProConfigurationManagerView)
};
