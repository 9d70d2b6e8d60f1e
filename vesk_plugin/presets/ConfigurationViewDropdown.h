#pragma once

#include <vesk_plugin/presets/ConfigurationTarget.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace vesk
{
class MessageRouterProxy;

/** The preset drop-down: the target's library as a menu (user presets in a sub-menu, factory
    folders and presets flattened), then "Save..." (flag 0x1) and "Manage..." (flag 0x4).
    The library is listed on the disk looks' thread: until its first listing answers the menu
    holds only the commands, and a menu rebuilt shows what it showed until the new listing
    answers (a listing overtaken by a later one is dropped).
    Each time the menu is shown the library is listed anew, and the menu opens once that listing
    has answered, or with what it holds when the disk has not answered within openWithinMs.
    The menu is shown asynchronously; the choice is carried out when the menu closes, on the
    preset files the shown menu was built from; a preset gone from the folder by then is told
    as a notice that says so, and the menu is listed anew.
    Message thread. */
class ConfigurationViewDropdown
{
public:
    /** Offer "Save...". */
    static constexpr int saveFlag = 0x1;
    /** Offer "Manage...". */
    static constexpr int manageFlag = 0x4;
    /** The id of "Save...". */
    static constexpr int saveItemId = 1;
    /** The id of "Manage...". */
    static constexpr int manageItemId = 4;
    /** The id of the first preset item. */
    static constexpr int firstPresetItemId = 10;
    /** How long a menu asked to open waits for the disk before it opens with what it holds. */
    static constexpr int openWithinMs = 400;

    /** Stores the members, follows the target's presetsChanged and asks for the library's listing. */
    ConfigurationViewDropdown (ConfigurationTarget* target, int flags, MessageRouterProxy* routerProxy);

    ~ConfigurationViewDropdown();

    /** Lists the library anew off the message thread; the menu is built from it once it answers. */
    void rebuildMenu();

    /** Shows the menu below a component; the choice runs when it closes. */
    void showMenu (juce::Component* component);

    /** Shows the menu at a screen rectangle; the choice runs when it closes. */
    void showMenu (juce::Rectangle<int> screenArea);

    /** Carries out the item id the menu returned (0: dismissed) against the menu as it stands
        now; a failed load is reported with lineText as its line. */
    void handleMenuResult (int itemId, const juce::String& lineText);

    /** What showMenu hands the menu: carries out an item id against the preset files of the
        menu as it is now, even when the menu is rebuilt before the choice arrives. Does
        nothing once the drop-down is gone. */
    std::function<void (int)> makeChoiceHandler (const juce::String& lineText);

    /** The menu as built. */
    const juce::PopupMenu& getMenu() const noexcept { return menu; }

    /** The preset files of the menu; item id n is entry n - firstPresetItemId. */
    const LibraryFile::List& getMenuFiles() const noexcept { return menuFiles; }

    /** Told with each menu as it opens (tests watch what the user would see); the menu still
        opens. */
    std::function<void (const juce::PopupMenu&)> onMenuOpening;

private:
    struct Listed;
    void buildMenu (const Listed& listing);
    void addListed (juce::PopupMenu& m, const Listed& listed, const LibraryFile::Ptr& folder);
    void showWithOptions (const juce::PopupMenu::Options& options, const juce::String& lineText);
    void openPending();
    void carryOut (int itemId, const juce::String& lineText, const LibraryFile::List& files, int firstFileItemId);

    ConfigurationTarget* target = nullptr;
    std::unique_ptr<ConfigurationTarget::RefreshTrigger> refreshTrigger;
    int flags = 0;
    juce::PopupMenu menu;
    LibraryFile::List menuFiles;
    int nextItemId = firstPresetItemId;
    int firstItemId = firstPresetItemId;
    MessageRouterProxy* routerProxy = nullptr;
    int listingsAsked = 0;
    struct PendingOpen
    {
        juce::PopupMenu::Options options;
        juce::String lineText;
    };
    std::optional<PendingOpen> pendingOpen;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ConfigurationViewDropdown)
};
} // namespace vesk
