#include "ConfigurationViewDropdown.h"

#include <platform/DiskLook.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/ui/ShowPopupMenuAsync.h>

#include <vector>

namespace vesk
{
// The library as the disk looks' thread listed it, in plain values: entries are counted without
// atomics, so the message thread builds its own from the names.
struct ConfigurationViewDropdown::Listed
{
    struct File
    {
        juce::String name, caption;
    };

    juce::String name, caption;
    std::vector<Listed> folders;
    std::vector<File> files;
};

namespace
{
    using sonaplex::platform::DiskLook;

    struct RootCopy
    {
        juce::File file;
        juce::String displayName;
    };

    template <typename ListedFolder>
    void listFolder (const LibraryFile::Ptr& folder, int depth, juce::StringArray& visited, const juce::String& fileKind, ListedFolder& out)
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
            ListedFolder listed;
            listed.name = sub->getName();
            listed.caption = sub->getDisplayName();
            listFolder (sub, depth + 1, visited, fileKind, listed);
            out.folders.push_back (std::move (listed));
        }

        LibraryFile::List files;
        folder->getChildFiles (files, fileKind);

        for (auto* file : files)
            out.files.push_back ({file->getName(), file->getDisplayName()});

        visited.removeString (identity);
    }

    // A listed entry's own entry below its folder's, made without asking the disk.
    LibraryFile::Ptr childOf (const LibraryFile::Ptr& folder, const juce::String& name)
    {
        if (const auto* disk = dynamic_cast<const LibraryDiskFile*> (folder.get()))
            return new LibraryDiskFile (disk->getFile().getChildFile (name), folder);

        return nullptr;
    }
} // namespace

ConfigurationViewDropdown::ConfigurationViewDropdown (ConfigurationTarget* targetToShow, int menuFlags, MessageRouterProxy* proxy)
    : target (targetToShow)
    , flags (menuFlags)
    , routerProxy (proxy)
{
    JUCE_ASSERT_MESSAGE_THREAD
    refreshTrigger = std::make_unique<ConfigurationTarget::RefreshTrigger> (*target, [this]
                                                                            { rebuildMenu(); });
    // The commands at once; the presets once the disk has answered.
    buildMenu ({});
    rebuildMenu();
}

ConfigurationViewDropdown::~ConfigurationViewDropdown()
{
    *alive = false;
}

void ConfigurationViewDropdown::rebuildMenu()
{
    JUCE_ASSERT_MESSAGE_THREAD

    LibraryFile::List roots;
    target->getSuperRoot()->getChildFolders (roots);
    std::vector<RootCopy> copies;

    for (auto* root : roots)
    {
        const auto* disk = dynamic_cast<const LibraryDiskFile*> (root);
        copies.push_back ({disk != nullptr ? disk->getFile() : juce::File(), root->getDisplayName()});
    }

    const auto asked = ++listingsAsked;
    std::weak_ptr<bool> weakAlive = alive;

    DiskLook::post ([this, weakAlive, asked, copies, kind = target->getFileKind()]() -> DiskLook::Answer
                    {
                        // Entries of this thread's own for the same roots.
                        juce::ReferenceCountedObjectPtr<LibrarySuperRoot> superRoot (new LibrarySuperRoot ("root"));

                        for (const auto& copy : copies)
                            superRoot->addLibraryRoot (new LibraryDiskFile (copy.file, copy.displayName, superRoot.get(), true));

                        auto listing = std::make_shared<Listed>();
                        juce::StringArray visited;
                        listFolder (superRoot.get(), 0, visited, kind, *listing);
                        superRoot->clearLibraryRoots();

                        return [this, weakAlive, asked, listing]
                        {
                            if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive && asked == listingsAsked)
                            {
                                buildMenu (*listing);
                                openPending();
                            }
                        }; });
}

void ConfigurationViewDropdown::buildMenu (const Listed& listing)
{
    firstItemId = firstPresetItemId;
    nextItemId = firstPresetItemId;
    menu.clear();
    menuFiles.clear();

    addListed (menu, listing, target->getSuperRoot().get());
    menu.addSeparator();

    if ((flags & saveFlag) != 0)
        menu.addItem (saveItemId, "Save...", true, false);

    if ((flags & manageFlag) != 0)
        menu.addItem (manageItemId, "Manage...", true, false);
}

void ConfigurationViewDropdown::addListed (juce::PopupMenu& m, const Listed& listed, const LibraryFile::Ptr& folder)
{
    LibraryFile::List roots;
    const auto isSuperRoot = dynamic_cast<const LibrarySuperRoot*> (folder.get()) != nullptr;

    if (isSuperRoot)
        folder->getChildFolders (roots);

    for (size_t i = 0; i < listed.folders.size(); ++i)
    {
        const auto& sub = listed.folders[i];
        const auto subEntry = isSuperRoot ? roots[(int) i] : childOf (folder, sub.name);

        if (sub.caption == "Factory Presets")
        {
            addListed (m, sub, subEntry);
        }
        else
        {
            juce::PopupMenu subMenu;
            addListed (subMenu, sub, subEntry);
            const auto hasPresets = subMenu.containsAnyActiveItems();
            m.addSubMenu (sub.caption, std::move (subMenu), hasPresets);
        }

        if (sub.caption == "User Presets")
            m.addSeparator();
    }

    for (const auto& file : listed.files)
    {
        m.addItem (nextItemId++, file.caption, true, false);
        menuFiles.add (childOf (folder, file.name));
    }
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
    // The folder may have changed since the last listing (the preset manager, the file
    // manager): the menu opens on a fresh one, unless the disk keeps it waiting.
    const auto waitingAlready = pendingOpen.has_value();
    pendingOpen = PendingOpen{options, lineText};

    if (waitingAlready)
        return;

    rebuildMenu();
    std::weak_ptr<bool> weakAlive = alive;
    juce::Timer::callAfterDelay (openWithinMs, [this, weakAlive]
                                 {
                                     if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                                         openPending(); });
}

void ConfigurationViewDropdown::openPending()
{
    if (!pendingOpen.has_value())
        return;

    const auto open = std::move (*pendingOpen);
    pendingOpen.reset();

    if (onMenuOpening)
        onMenuOpening (menu);

    // JUCE 7 shows menus synchronously only with modal loops; the choice runs when the menu
    // closes, unless the drop-down is gone by then.
    showPopupMenuAsync (menu, open.options, makeChoiceHandler (open.lineText));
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
    // drop-down is gone, as the user asked for the load. The answer runs only while the target
    // lives.
    std::weak_ptr<bool> weakAlive = alive;
    target->loadPresetForUser (file, [this, weakAlive, lineText, chosen = target, path = file->getLocation()] (juce::Result result)
                               {
                                   if (result.wasOk())
                                       return;

                                   // Chosen from a menu listed before the folder changed: no error
                                   // of the program's, and a fresh listing mends the menu.
                                   if (result.getErrorMessage() == "File not found")
                                   {
                                       chosen->tellUser ("The preset " + path.quoted() + " is no longer in the presets folder: it was renamed, moved or put in the trash after the menu was listed. The menu now lists the presets as they are; choose it there again.");

                                       if (const auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                                           rebuildMenu();

                                       return;
                                   }

                                   reportError (2, lineText, __FILE__, "Error loading (" + result.getErrorMessage() + ")."); });
}
} // namespace vesk
