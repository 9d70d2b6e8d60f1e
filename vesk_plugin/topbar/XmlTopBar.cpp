/*
 * Lays out a row of preset controls and turns clicks into calls on one preset target, messages on
 * the router, or web pages. The constructor fixes the item order, which resized() follows from
 * left to right. Callbacks reach the bar through this, and the target, router and store are tested
 * where they are used, since each may be null. Preset names arrive through the watcher and end in
 * the name item. Menu choices come back asynchronously in handleMenuResult().
 */
#include "XmlTopBar.h"

#include "TopBarItems.h"

#include <platform/Opener.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/devtools/ValueTreeEditor.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>
#include <vesk_plugin/presets/PresetMetadataWatcher.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>
#include <vesk_plugin/ui/ShowPopupMenuAsync.h>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlTopBar, "top_bar");

const char* const XmlTopBar::logoPageSetting = "top_bar_logo_page";
const char* const XmlTopBar::manualPageSetting = "top_bar_manual_page";
const char* const XmlTopBar::supportPageSetting = "top_bar_support_page";

namespace
{
    juce::Colour greyWithBrightness (float brightness)
    {
        return juce::Colour (0xff808080).withBrightness (brightness);
    }
} // namespace

XmlTopBar::XmlTopBar (const ObjConfig& objConfig)
    : XmlComponentInterface (objConfig)
{
    JUCE_ASSERT_MESSAGE_THREAD
    look.background = greyWithBrightness (0.1f);
    look.outline = greyWithBrightness (0.2f);
    look.text = greyWithBrightness (0.6f);
    look.highlight = greyWithBrightness (0.8f);

    if (config.targets != nullptr)
        target = config.targets->findByInstanceTag ("plugin_presets");

    if (target != nullptr)
        dropdown = std::make_unique<ConfigurationViewDropdown> (target, 6, config.router);

    // Items are added in bar order, since resized() walks this array from left to right. The array
    // owns them; add() returns the same pointer, kept raw for the items addressed later.
    items.add (new TbLogo (*this, [this]
                           { openPage (logoPageSetting); }));
    nameItem = static_cast<TbName*> (items.add (new TbName (*this)));
    items.add (new TbNextPrev (*this, 1, 2, [this]
                               {
                                   if (target != nullptr)
                                       target->loadPreviousPreset(); }));
    items.add (new TbNextPrev (*this, 0, 3, [this]
                               {
                                   if (target != nullptr)
                                       target->loadNextPreset(); }));
    items.add (new TbABToggle (*this, [this]
                               { switchAlternate(); }));
    abItem = static_cast<TbAB*> (items.add (new TbAB (*this, [this]
                                                      { copyAlternate(); })));
    // The callback reads loadItem through this when clicked, after the assignment here is done;
    // capturing the pointer by value would copy null.
    loadItem = items.add (new TbItem (*this, "LOAD", 7, [this]
                                      {
                                          if (dropdown != nullptr)
                                              dropdown->showMenu (loadItem); }));
    // The bar stores nothing itself on SAVE: it sends message 8000 with the target's tag as
    // payload, which needs both target and router.
    items.add (new TbItem (*this, "SAVE", 8, [this]
                           {
                               if (target != nullptr && config.router != nullptr)
                                   config.router->getRouter().sendMessage (Msg{8000, juce::var ("plugin_presets")}); }));
    menuItem = items.add (new TbItem (*this, "MENU", 6, [this]
                                      { showMenu(); }));

    // These two open pop-ups, so they react to the press; a JUCE button otherwise waits for the
    // release.
    loadItem->setTriggeredOnMouseDown (true);
    menuItem->setTriggeredOnMouseDown (true);
    menuItem->setComponentID ("top_bar_menu");

    for (auto* item : items)
        addAndMakeVisible (item);

    if (target != nullptr)
    {
        watcher = std::make_unique<PresetMetadataWatcher> (target->getStatePath());
        watcher->setCallback ([this]
                              { onPresetMetadataChanged(); });
    }
    else
    {
        onPresetMetadataChanged();
    }
}

XmlTopBar::~XmlTopBar()
{
    // Once items is cleared, nameItem, abItem and the other raw pointers dangle, so nothing may
    // use the accessors or onPresetMetadataChanged() from there on.
    debugWindow.reset();
    items.clear();
    dropdown.reset();
    watcher.reset();
}

void XmlTopBar::onPresetMetadataChanged()
{
    nameItem->setPresetName (watcher != nullptr ? watcher->getMetadata().getName() : juce::String ("Untitled"));
}

void XmlTopBar::switchAlternate()
{
    if (target == nullptr)
        return;

    // Every name but "B", the empty one included, counts as "A". With no name set, the first click
    // stores "A" and goes to "B"; the next stores "B" and recalls "A".
    const auto from = juce::String (target->getCurrentAlternateName() == "B" ? "B" : "A");
    const auto to = juce::String (from == "B" ? "A" : "B");

    // Stored before the switch, so that changes made under the alternate being left are there on
    // the way back.
    target->storeAlternate (from);

    // An alternate not yet stored has nothing to recall: only the name changes, and it starts from
    // the settings in use.
    if (target->hasAlternate (to))
        target->recallAlternate (to);
    else
        target->setCurrentAlternateName (to);

    abItem->updateLabels();
    repaint();
}

void XmlTopBar::copyAlternate()
{
    // Writes the state in use under the other letter: "A" or no name goes to "B", and "B" to "A".
    if (target != nullptr)
        target->storeAlternate (target->getCurrentAlternateName() != "B" ? "B" : "A");
}

juce::PopupMenu XmlTopBar::createMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (aboutItemId, "About");
    menu.addItem (manualItemId, "Manual");

    if (config.router != nullptr)
    {
        auto& router = config.router->getRouter();

        if (router.getNumRegistrations (router.getMessageId ("notify/show_settings")) > 0)
            menu.addItem (settingsItemId, "Settings");
    }

    menu.addSeparator();
    menu.addItem (supportItemId, "Support");
    menu.addSeparator();
    menu.addItem (debugValueTreeItemId, "Debug ValueTree");
    menu.addItem (debugBuffersItemId, "Debug Buffers");
    return menu;
}

void XmlTopBar::showMenu()
{
    // The menu closes later, when the bar may already be deleted; the safe pointer is null by then
    // and the choice is dropped.
    juce::Component::SafePointer<XmlTopBar> safeThis (this);
    showPopupMenuAsync (createMenu(), juce::PopupMenu::Options().withTargetComponent (menuItem), [safeThis] (int itemId)
                        {
                                    if (safeThis != nullptr)
                                        safeThis->handleMenuResult (itemId); });
}

void XmlTopBar::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case aboutItemId:
            send ("notify/show_about");
            break;
        case manualItemId:
            openPage (manualPageSetting);
            break;
        case settingsItemId:
            send ("notify/show_settings");
            break;
        case supportItemId:
            openPage (supportPageSetting);
            break;
        case debugValueTreeItemId:
            if (config.store != nullptr)
                ValueTreeEditor::showForTree (debugWindow, config.store->getRoot());
            break;
        default:
            // 0 is a menu closed without a choice; "Debug Buffers" has nothing to show.
            break;
    }
}

void XmlTopBar::send (const juce::String& address) const
{
    if (config.router == nullptr)
        return;

    auto& router = config.router->getRouter();
    router.sendMessage (Msg{router.getMessageId (address), {}});
}

void XmlTopBar::openPage (const char* setting) const
{
    const juce::Identifier key (setting);
    // With a store, only its global config is asked, even if the key is missing there; the
    // component's own config serves when there is no store. Trimming makes a blank value count as
    // unset.
    const auto address = (config.store != nullptr ? config.store->getGlobalConfig().getProperty (key) : getConfigValue (key)).toString().trim();

    // Unset, nothing opens: the maker's pages are settings, never built-in hosts. The desktop's
    // opener is looked for on PATH off the message thread.
    if (address.isNotEmpty())
        sonaplex::platform::openWebPageOffThread (address);
}

void XmlTopBar::paint (juce::Graphics& g)
{
    g.setColour (look.background);
    g.fillRect (0, 0, getWidth(), getHeight() - 2);
}

void XmlTopBar::resized()
{
    int others = 0;

    for (int type = 0; type < 9; ++type)
        if (type != 1)
            others += (int) look.widths[type];

    // The other types add up to 405, and each item is 4 narrower than its slot to leave a gap. The
    // 4 added here cancels the gap after the last item: in a bar 800 wide the name's slot is 399,
    // the slots total 804 and MENU ends at 800.
    look.widths[1] = getWidth() - others + 4;
    look.itemHeight = getHeight() - 2;

    int x = 0;

    for (auto* item : items)
    {
        const auto width = (int) look.widths[item->getItemType()];
        item->setBounds (x, 0, width - 4, getHeight() - 2);
        x += width;
    }
}

void XmlTopBar::parentSizeChanged()
{
    const auto* parent = getParentComponent();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    // The width follows the parent, or without one the display's user area; with neither, it stays
    // as it is.
    const auto width = parent != nullptr ? parent->getWidth() : (display != nullptr ? display->userArea.getWidth() : getWidth());
    setSize (width, getHeight());
}
} // namespace vesk
