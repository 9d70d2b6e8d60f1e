#pragma once

#include <vesk_plugin/toolkit/XmlComponentInterface.h>

#include <memory>

namespace vesk
{
class ConfigurationTarget;
class ConfigurationViewDropdown;
class PresetMetadataWatcher;
class TbAB;
class TbItem;
class TbName;
class ValueTreeEditor;

/** The framework's preset bar (type "top_bar"): logo, the current preset's name, previous and
    next, the A/B switch and copy, LOAD, SAVE and MENU, working on the "plugin_presets" target.
    Without that target it shows "Untitled" and its preset items do nothing. The web pages it
    opens are settings; while one is unset, nothing opens. Not the plug-in's own top bar.
    Message thread only. */
class XmlTopBar : public juce::Component,
                  public XmlComponentInterface
{
public:
    /** The bar's widths by item type and its colours. */
    struct Look
    {
        /** Type 0 logo, 1 name (what is left), 2 previous, 3 next, 4 A/B switch, 5 A/B copy,
            6 MENU, 7 LOAD, 8 SAVE. */
        double widths[9]{155.0, 0.0, 25.0, 25.0, 25.0, 35.0, 40.0, 50.0, 50.0};
        juce::Colour background, outline, text, highlight;
        int itemHeight = 17;
    };

    /** MENU ids. */
    enum MenuId
    {
        aboutItemId = 1,
        manualItemId = 2,
        settingsItemId = 6,
        supportItemId = 7,
        debugValueTreeItemId = 8,
        debugBuffersItemId = 9
    };

    /** The settings holding the logo's, the manuals' and the support web pages. */
    static const char* const logoPageSetting;
    static const char* const manualPageSetting;
    static const char* const supportPageSetting;

    /** Builds the items and shows the current preset's name. */
    explicit XmlTopBar (const ObjConfig& config);

    /** Closes the debug window, then deletes the items, the drop-down and the watcher. */
    ~XmlTopBar() override;

    juce::Component* getComponent() override { return this; }
    void configure() override {}

    /** The MENU pop-up: About, Manual, Settings (only while "notify/show_settings" is handled),
        Support, Debug ValueTree, Debug Buffers. */
    juce::PopupMenu createMenu() const;

    /** Shows the MENU pop-up at the MENU item; the choice runs when it closes. */
    void showMenu();

    /** Carries out a MENU id; 0 does nothing. */
    void handleMenuResult (int itemId);

    /** Shows the watched state's preset name. */
    void onPresetMetadataChanged();

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;

    /** The look. */
    const Look& getLook() const noexcept { return look; }
    /** The "plugin_presets" target, or null. */
    ConfigurationTarget* getTarget() const noexcept { return target; }
    /** LOAD's preset drop-down; null without a target. */
    ConfigurationViewDropdown* getDropdown() const noexcept { return dropdown.get(); }
    /** The items in bar order. */
    const juce::OwnedArray<TbItem>& getItems() const noexcept { return items; }
    /** The LOAD, MENU, name and A/B copy items. */
    TbItem& getLoadItem() const noexcept { return *loadItem; }
    TbItem& getMenuItem() const noexcept { return *menuItem; }
    TbName& getNameItem() const noexcept { return *nameItem; }
    TbAB& getAbItem() const noexcept { return *abItem; }
    /** The window opened by "Debug ValueTree", or null. */
    ValueTreeEditor* getDebugWindow() const noexcept { return debugWindow.get(); }

private:
    void switchAlternate();
    void copyAlternate();
    void openPage (const char* setting) const;
    void send (const juce::String& address) const;

    Look look;
    ConfigurationTarget* target = nullptr;
    std::unique_ptr<ConfigurationViewDropdown> dropdown;
    juce::OwnedArray<TbItem> items;
    TbItem* loadItem = nullptr;
    TbItem* menuItem = nullptr;
    TbName* nameItem = nullptr;
    TbAB* abItem = nullptr;
    std::unique_ptr<PresetMetadataWatcher> watcher;
    std::unique_ptr<ValueTreeEditor> debugWindow;

    JUCE_DECLARE_NON_COPYABLE (XmlTopBar)
};
} // namespace vesk
