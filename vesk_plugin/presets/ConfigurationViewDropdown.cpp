#include "ConfigurationViewDropdown.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/ui/ShowPopupMenuAsync.h>

namespace vesk
{
ConfigurationViewDropdown::ConfigurationViewDropdown (ConfigurationTarget* targetToShow, int menuFlags, MessageRouterProxy* proxy)
    : target (targetToShow)
    , flags (menuFlags)
    , routerProxy (proxy)
{
    JUCE_ASSERT_MESSAGE_THREAD
    refreshTrigger = std::make_unique<ConfigurationTarget::RefreshTrigger> (*target, [this]
                                                                            { rebuildMenu(); });
    rebuildMenu();
}

ConfigurationViewDropdown::~ConfigurationViewDropdown()
{
    *alive = false;
}

void ConfigurationViewDropdown::rebuildMenu()
{
    firstItemId = firstPresetItemId;
    nextItemId = firstPresetItemId;
    menu.clear();
    menuFiles.clear();

    juce::StringArray visited;
    addFolder (menu, target->getSuperRoot().get(), 0, visited);
    menu.addSeparator();

    if ((flags & saveFlag) != 0)
        menu.addItem (saveItemId, "Save...", true, false);

    if ((flags & manageFlag) != 0)
        menu.addItem (manageItemId, "Manage...", true, false);
}

void ConfigurationViewDropdown::addFolder (juce::PopupMenu& m, const LibraryFile::Ptr& folder, int depth, juce::StringArray& visited)
{
    // The folders on the way down, so a symbolic link back up the tree ends the descent.
    const auto identity = getEntryIdentity (folder);

    if (depth > kMaxLibraryDepth || visited.contains (identity))
        return;

    visited.add (identity);

    LibraryFile::List folders;
    folder->getChildFolders (folders);

    for (auto* sub : folders)
    {
        const auto caption = sub->getDisplayName();

        if (caption == "Factory Presets")
        {
            addFolder (m, sub, depth + 1, visited);
        }
        else
        {
            juce::PopupMenu subMenu;
            addFolder (subMenu, sub, depth + 1, visited);
            const auto hasPresets = subMenu.containsAnyActiveItems();
            m.addSubMenu (caption, std::move (subMenu), hasPresets);
        }

        if (caption == "User Presets")
            m.addSeparator();
    }

    LibraryFile::List files;
    folder->getChildFiles (files, target->getFileKind());

    for (auto* file : files)
    {
        m.addItem (nextItemId++, file->getDisplayName(), true, false);
        menuFiles.add (file);
    }

    visited.removeString (identity);
}

void ConfigurationViewDropdown::showMenu (juce::Component* component)
{
    showWithOptions (juce::PopupMenu::Options().withTargetComponent (component), "121");
}

void ConfigurationViewDropdown::showMenu (juce::Rectangle<int> screenArea)
{
    showWithOptions (juce::PopupMenu::Options().withTargetScreenArea (screenArea), "159");
}

void ConfigurationViewDropdown::showWithOptions (const juce::PopupMenu::Options& options, const juce::String& lineText)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // JUCE 7 shows menus synchronously only with modal loops; the choice runs when the menu
    // closes, unless the drop-down is gone by then.
    showPopupMenuAsync (menu, options, makeChoiceHandler (lineText));
}

std::function<void (int)> ConfigurationViewDropdown::makeChoiceHandler (const juce::String& lineText)
{
    // The shown menu is a copy, so its ids keep meaning the files it was built from: a save or
    // refresh while it is open rebuilds our listing, and another file may sit at that id now.
    std::weak_ptr<bool> weakAlive = alive;
    return [this, weakAlive, lineText, shownFiles = menuFiles, shownFirstId = firstItemId] (int itemId)
    {
        if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
            carryOut (itemId, lineText, shownFiles, shownFirstId);
    };
}

void ConfigurationViewDropdown::handleMenuResult (int itemId, const juce::String& lineText)
{
    carryOut (itemId, lineText, menuFiles, firstItemId);
}

void ConfigurationViewDropdown::carryOut (int itemId, const juce::String& lineText, const LibraryFile::List& files, int firstFileItemId)
{
    if (itemId == 0)
        return;

    if (itemId == saveItemId)
    {
        if (routerProxy != nullptr)
            routerProxy->getRouter().sendMessage (Msg{8000, juce::var ("plugin_presets")});

        return;
    }

    if (itemId == manageItemId)
    {
        if (routerProxy != nullptr)
        {
            auto& router = routerProxy->getRouter();
            router.sendMessage (Msg{router.getMessageId ("notify/open_preset_manager_with_instance_tag"), juce::var (target->getInstanceTag())});
        }

        return;
    }

    const auto file = files[itemId - firstFileItemId];

    if (file == nullptr)
        return;

    // Read off the message thread; a failure is told when the disk answers, even once the
    // drop-down is gone, as the user asked for the load.
    target->loadPresetForUser (file, [lineText] (juce::Result result)
                               {
                                   if (result.failed())
                                       reportError (2, lineText, __FILE__, "Error loading (" + result.getErrorMessage() + ")."); });
}
} // namespace vesk
