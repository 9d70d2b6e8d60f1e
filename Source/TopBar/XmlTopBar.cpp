#include "XmlTopBar.h"

#include "TbLogo.h"
#include "TbName.h"
#include "TbNextPrev.h"

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/ServerSettings.h>
#include <Source/Constants/UsageEvents.h>
#include <platform/DiskLook.h>
#include <platform/Opener.h>
#include <platform/PlatformFolders.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>
#include <vesk_plugin/presets/PresetMetadataWatcher.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>
#include <vesk_plugin/ui/ShowPopupMenuAsync.h>

VESK_REGISTER_XML_COMPONENT (XmlTopBar, "sonaplex_pro_top_bar");

namespace
{
const juce::String presetInstanceTag ("plugin_presets");
// The preset drop-down's menu with its "Save..." and "Manage..." entries.
constexpr int presetMenuFlags = 7;

// Documents below the update server's storage folder, pages below the maker's site.
const juce::String onlineManual ("Sonaplex+Pro/Documentation/Sonaplex+Pro+Manual.pdf");
const juce::String onlineLicense ("Sonaplex+Pro/Documentation/Sonaplex+Pro+License.pdf");
const juce::String shopPage ("product-category/sonaplex-libraries/");
const juce::String supportPage ("faq/");
// The error display's notices.
const juce::String noticeAddress ("notify/notice");

vesk::MessageRouter& routerOf (const vesk::ObjConfig& config)
{
    jassert (config.router != nullptr);
    return config.router->getRouter();
}

} // namespace

XmlTopBar::XmlTopBar (const vesk::ObjConfig& configToUse)
    : vesk::XmlComponentInterface (configToUse)
    , versionCheck (routerOf (config))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (config.targets != nullptr)
        presetTarget = config.targets->findByInstanceTag (presetInstanceTag);

    if (presetTarget != nullptr)
        presetDropdown = std::make_unique<vesk::ConfigurationViewDropdown> (presetTarget, presetMenuFlags, config.router);

    items.add (new TbLogo (*this));
    nameItem = static_cast<TbName*> (items.add (new TbName (*this, [this]
                                                            { showPresetMenuUnderName(); })));
    items.add (new TbNextPrev (*this, true, TopBarStyle::previousItem, [this]
                               { stepPreset (false); }));
    items.add (new TbNextPrev (*this, false, TopBarStyle::nextItem, [this]
                               { stepPreset (true); }));
    loadItem = items.add (new TbItem (*this, TopBarStyle::loadItem, "LOAD", [this]
                                      { showPresetMenuUnderLoad(); }));
    items.add (new TbItem (*this, TopBarStyle::saveItem, "SAVE", [this]
                           { savePreset(); }));
    menuItem = items.add (new TbItem (*this, TopBarStyle::menuItem, "MENU", [this]
                                      { showMenu(); }));
    menuItem->setComponentID ("top_bar_menu");

    // The menus open as the button goes down; the other items act on release.
    loadItem->setTriggeredOnMouseDown (true);
    menuItem->setTriggeredOnMouseDown (true);

    for (auto* item : items)
        addAndMakeVisible (item);

    if (presetTarget != nullptr)
    {
        presetWatcher = std::make_unique<vesk::PresetMetadataWatcher> (presetTarget->getStatePath());
        presetWatcher->setCallback ([this]
                                    { updatePresetName(); });
    }

    updatePresetName();

    updateUnheardChange();

    // The same tick shows whether a preset load or save waits for the disk.
    if (config.processor != nullptr || presetTarget != nullptr)
        startTimer (200);
}

XmlTopBar::~XmlTopBar()
{
    stopTimer();
    items.clear (true);
    presetDropdown.reset();
    presetWatcher.reset();
}

void XmlTopBar::paint (juce::Graphics& g)
{
    g.setColour (style.backgroundColour);
    g.fillRect (0, 0, getWidth(), getHeight() - 2);
}

void XmlTopBar::resized()
{
    int sum = 0;

    for (const auto width : style.itemWidths)
        sum = (int) (sum + width);

    style.itemWidths[TopBarStyle::nameItem] = getWidth() - (int) (sum - style.itemWidths[TopBarStyle::nameItem]) + 4;
    style.itemHeight = getHeight() - 2;

    int x = 0;

    for (auto* item : items)
    {
        const auto width = style.itemWidths[(size_t) item->getItemType()];
        item->setBounds (x, 0, (int) (width - 4), style.itemHeight);
        x = (int) (x + width);
    }
}

void XmlTopBar::parentSizeChanged()
{
    // The definition's bounds follow the parent by themselves ("parent.width - 5"); taking the
    // parent's whole width on top of them would push the bar past the parent's right edge.
    if (getPositioner() != nullptr)
        return;

    const auto* parent = getParentComponent();
    const auto width = parent != nullptr ? parent->getWidth() : juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getWidth();
    setBounds (getX(), getY(), width, getHeight());
}

void XmlTopBar::updatePresetName()
{
    // A save under way, work waiting for a disk that does not answer, or a save that failed is
    // shown in the name's place, the whole story in its tooltip; otherwise the preset's name.
    const auto status = presetTarget != nullptr ? presetTarget->getDiskStatus() : vesk::ConfigurationTarget::DiskStatus();

    const auto shown = status.brief.isNotEmpty()  ? status.brief
                       : presetWatcher != nullptr ? presetWatcher->getMetadata().getName()
                                                  : juce::String ("Untitled");

    // The tick asks five times a second: only a change repaints.
    if (shown != nameItem->getPresetName() || nameItem->getPresetName().isEmpty())
        nameItem->setName (shown);

    if (status.full != nameItem->getTooltip())
        nameItem->setTooltip (status.full);
}

void XmlTopBar::updateUnheardChange()
{
    nameItem->setUnheardChange (config.processor != nullptr && config.processor->hasUnheardStateChange());
}

juce::PopupMenu XmlTopBar::buildMenu()
{
    juce::PopupMenu menu;
    menu.addItem (aboutItemId, "About");
    menu.addItem (manualItemId, "Manual");
    menu.addSeparator();
    menu.addItem (licenseItemId, "License");
    menu.addItem (buyLibrariesItemId, "Buy Libraries");
    menu.addSeparator();
    menu.addItem (supportItemId, "Support");
    menu.addSeparator();
    menu.addItem (updateItemId, "Update");
    return menu;
}

void XmlTopBar::showMenu()
{
    vesk::showPopupMenuAsync (buildMenu(), juce::PopupMenu::Options().withTargetComponent (menuItem), [bar = juce::Component::SafePointer<XmlTopBar> (this)] (int itemId)
                              {
                                  if (bar != nullptr)
                                      bar->handleMenuResult (itemId); });
}

void XmlTopBar::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case aboutItemId:
            send ("notify/show_about", {});
            break;
        case manualItemId:
            openDocument (getLocalManual(), onlineManual, "manual");
            break;
        case licenseItemId:
            openDocument (getLocalLicense(), onlineLicense, "licence agreement");
            break;
        case buyLibrariesItemId:
            openPage (getServerAddress (kMakerWebsiteSetting, shopPage), "shop page");
            break;
        case supportItemId:
            openPage (getServerAddress (kMakerWebsiteSetting, supportPage), "support page");
            break;
        case updateItemId:
            checkForUpdate();
            break;
        default:
            break;
    }
}

void XmlTopBar::openDocument (const juce::File& local, const juce::String& online, const juce::String& what)
{
    // The install prefix may lie on a disk that stalls: the document is looked for, and handed to
    // the desktop's opener, off the message thread. A bar gone by the answer hears nothing.
    const juce::Component::SafePointer<XmlTopBar> safeThis (this);
    sonaplex::platform::DiskLook::post ([safeThis, local, online, what]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            if (!local.existsAsFile())
                                                return [safeThis, local, online, what]
                                                {
                                                    if (safeThis != nullptr)
                                                        safeThis->documentNotInstalled (local, online, what);
                                                };

                                            const auto opened = sonaplex::platform::openDocument (local);
                                            if (opened.wasOk())
                                                return {};

                                            return [safeThis, local, what, why = opened.getErrorMessage()]
                                            {
                                                if (safeThis != nullptr)
                                                    safeThis->send (noticeAddress, "The " + what + " at " + local.getFullPathName().quoted() + " could not be opened: " + why + ".");
                                            }; });
}

void XmlTopBar::documentNotInstalled (const juce::File& local, const juce::String& online, const juce::String& what)
{
    if (const auto address = getServerAddress (kUpdateServerSetting, online); !address.isEmpty())
    {
        openPage (address, what);
        return;
    }

    // Nowhere to open it from: say so, and where it was looked for, rather than do nothing.
    send (noticeAddress, "The " + what + " is not installed: it was looked for at " + local.getFullPathName().quoted() + ". It cannot be opened from the update server either: " + describeUnusableServer (kUpdateServerSetting, "update server") + ".");
}

void XmlTopBar::checkForUpdate()
{
    versionCheck.start();
}

void XmlTopBar::openHomePage()
{
    openPage (getServerAddress (kMakerWebsiteSetting, {}), "maker's home page");
}

void XmlTopBar::openPage (const juce::URL& address, const juce::String& what)
{
    // A failed launch leaves things as they are; without a usable address the click says why it
    // opens nothing, as the shop tile does. The desktop's opener is looked for on PATH off the
    // message thread.
    if (!address.isEmpty())
        sonaplex::platform::openWebPageOffThread (address.toString (true));
    else
        send (noticeAddress, kProductName + " cannot open the " + what + ": " + describeUnusableServer (kMakerWebsiteSetting, "web site") + ".");
}

juce::File XmlTopBar::getLocalManual()
{
    return sonaplex::platform::getInstallPrefix().getChildFile ("share/Vantric/Sonaplex Pro/Documentation/Manual/Sonaplex Pro Manual.pdf");
}

juce::File XmlTopBar::getLocalLicense()
{
    return sonaplex::platform::getInstallPrefix().getChildFile ("share/Vantric/Sonaplex Pro/Documentation/EULA/Sonaplex Pro License.pdf");
}

void XmlTopBar::showPresetMenuUnderName()
{
    if (presetDropdown == nullptr)
        return;

    // Under the left part of the name.
    const auto area = nameItem->getScreenBounds();
    presetDropdown->showMenu (area.withWidth ((int) (nameItem->getWidth() * 0.45)));
}

void XmlTopBar::showPresetMenuUnderLoad()
{
    if (presetDropdown != nullptr)
        presetDropdown->showMenu (loadItem);
}

void XmlTopBar::stepPreset (bool forward)
{
    if (presetTarget == nullptr)
        return;

    // Only a preset that loads has the voices load and end the loading state; a step that loads
    // nothing ends it here, or the visualiser stays hidden.
    auto done = [bar = juce::Component::SafePointer<XmlTopBar> (this)] (const juce::Result& result)
    {
        if (result.failed() && bar != nullptr)
            bar->send ("toggleOsc", "HideLoadingWindow");
    };

    if (forward)
        presetTarget->loadNextPreset (std::move (done));
    else
        presetTarget->loadPreviousPreset (std::move (done));

    send ("toggleOsc", "ShowLoadingWindow");
}

void XmlTopBar::savePreset()
{
    if (presetTarget != nullptr)
        sendId (AppMessageId::openPresetSaver, presetInstanceTag);
}

void XmlTopBar::send (const juce::String& address, const juce::var& value)
{
    auto& router = routerOf (config);
    router.sendMessage ({router.getMessageId (address), value});
}

void XmlTopBar::sendId (int id, const juce::var& value)
{
    routerOf (config).sendMessage ({id, value});
}
