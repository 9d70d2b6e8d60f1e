#pragma once

#include "TbItem.h"
#include "TopBarStyle.h"
#include "VersionCheck.h"

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

class TbName;

namespace vesk
{
class ConfigurationTarget;
class ConfigurationViewDropdown;
class PresetMetadataWatcher;
} // namespace vesk

/** The editor's top bar (type "sonaplex_pro_top_bar"): the maker's logo, the current preset's
    name, arrows to the previous and next preset, and the items "LOAD", "SAVE" and "MENU"; the
    name is marked while a change of the session has not reached the host (an LV2 host that has
    not run the plug-in since). Every preset action works on the preset target "plugin_presets"; without one the name reads
    "Untitled" and the preset items do nothing. "MENU" opens the main menu, whose "Update" runs
    the version check.

    Message thread only. Needs the construction context's router; the preset target is looked up
    in its target list. */
class XmlTopBar : public juce::Component,
                  public vesk::XmlComponentInterface,
                  private juce::Timer
{
public:
    /** The main menu's item ids. */
    enum MenuItemId
    {
        aboutItemId = 1,
        manualItemId = 2,
        licenseItemId = 3,
        buyLibrariesItemId = 5,
        updateItemId = 7,
        supportItemId = 8
    };

    /** Builds the items, the preset drop-down (flags 7) and the preset watcher, and shows the
        current preset's name. */
    explicit XmlTopBar (const vesk::ObjConfig& config);

    /** Deletes the items (last first), the drop-down and the watcher; a version read under way is
        dropped. */
    ~XmlTopBar() override;

    juce::Component* getComponent() override { return this; }
    /** Nothing to configure: the bar has no attributes of its own. */
    void configure() override {}

    /** The background over all but the bottom two rows. */
    void paint (juce::Graphics&) override;

    /** Lays the items out left to right; the name item takes what the others leave. */
    void resized() override;

    /** A bar placed by its definition keeps the definition's bounds; any other takes its
        parent's width (the display's without a parent), keeping its x, y and height. */
    void parentSizeChanged() override;

    /** Shows the current preset's name ("Untitled" for an unnamed one or without a target), or in
        its place what a preset save or load waits for on the disk, or that the last save failed
        (ConfigurationTarget::getDiskStatus; the whole text as the name's tooltip). A timer asks
        every 200 ms. */
    void updatePresetName();

    /** Shows on the name whether a change of the session has not reached the host yet (the
        processor's word; none without a processor). A timer asks every 200 ms. */
    void updateUnheardChange();

    /** Opens the main menu under "MENU"; the choice runs when the menu closes. */
    void showMenu();

    /** The main menu: "About", "Manual", "License", "Buy Libraries", "Support", "Update". */
    static juce::PopupMenu buildMenu();

    /** Carries out a main-menu choice (0: dismissed, nothing happens). "Manual" and "License"
        open the installed document, else its copy on the update server; with neither, or when
        the installed one cannot be opened, a notice ("notify/notice") says so and names the
        file. */
    void handleMenuResult (int itemId);

    /** Runs the version check: the main view switches to its version state at once, the
        outcome follows when the read ends. */
    void checkForUpdate();

    /** Opens the maker's home page; without its address, a notice says why nothing opens. */
    void openHomePage();

    const TopBarStyle& getStyle() const noexcept { return style; }
    /** The items in their left-to-right order. */
    const juce::OwnedArray<TbItem>& getItems() const noexcept { return items; }
    TbName* getNameItem() const noexcept { return nameItem; }
    TbItem* getLoadItem() const noexcept { return loadItem; }
    TbItem* getMenuItem() const noexcept { return menuItem; }
    /** The preset drop-down; null without a preset target. */
    vesk::ConfigurationViewDropdown* getPresetDropdown() const noexcept { return presetDropdown.get(); }
    const VersionCheck& getVersionCheck() const noexcept { return versionCheck; }

    /** The local manual and licence (below the install prefix's share folder). */
    static juce::File getLocalManual();
    static juce::File getLocalLicense();

private:
    void timerCallback() override
    {
        updateUnheardChange();
        updatePresetName();
    }

    // The installed document, else its copy on the update server, else a notice naming where
    // it was looked for; what names it in the notices. Looked for off the message thread.
    void openDocument (const juce::File& local, const juce::String& online, const juce::String& what);
    void documentNotInstalled (const juce::File& local, const juce::String& online, const juce::String& what);
    // The page at address; without one, a notice says the maker's site is not set.
    void openPage (const juce::URL& address, const juce::String& what);
    void showPresetMenuUnderName();
    void showPresetMenuUnderLoad();
    void stepPreset (bool forward);
    void savePreset();
    void send (const juce::String& address, const juce::var& value);
    void sendId (int id, const juce::var& value);

    TopBarStyle style;
    vesk::ConfigurationTarget* presetTarget = nullptr;
    std::unique_ptr<vesk::PresetMetadataWatcher> presetWatcher;
    std::unique_ptr<vesk::ConfigurationViewDropdown> presetDropdown;
    VersionCheck versionCheck;
    juce::OwnedArray<TbItem> items;
    TbName* nameItem = nullptr;
    TbItem* loadItem = nullptr;
    TbItem* menuItem = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XmlTopBar)
};
