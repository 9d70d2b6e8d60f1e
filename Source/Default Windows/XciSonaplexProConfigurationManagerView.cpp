/*
 * Opens a framed preset browser for the configuration target named by a message's instance tag.
 * The view owns a single list, bound to one target, and buildListView() replaces it when the
 * target changes. Opening and closing after a load also tell the editor to hide or show its
 * oscilloscope. Without a target there is no list, so code that uses listView tests it first.
 */
#include "XciSonaplexProConfigurationManagerView.h"

#include "WindowMessages.h"

#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciSonaplexProConfigurationManagerView, "sonaplex_pro_configuration_manager_view");

XciSonaplexProConfigurationManagerView::XciSonaplexProConfigurationManagerView (const vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , frame (objConfig)
    , messages (*objConfig.router)
{
    // Stays null when the context has no target list or the tag is not found; a later open message
    // can still supply a target.
    target = objConfig.targets != nullptr ? objConfig.targets->findByInstanceTag ("plugin_presets") : nullptr;

    messages.addHandler ("notify/open_preset_manager_with_instance_tag", [this] (const vesk::Msg& m)
                         { open (m.value.toString()); });

    frame.setContent (this);

    if (target != nullptr)
        frame.setWindowTitle (target->getName());

    frame.addListener (this);
    // Runs after target is set, because the list is built from it.
    buildListView();
}

XciSonaplexProConfigurationManagerView::~XciSonaplexProConfigurationManagerView()
{
    frame.removeListener (this);
    listView.reset();
}

void XciSonaplexProConfigurationManagerView::configure()
{
    const auto value = (float) definition.getProperty ("row_height");

    // A missing attribute reads as 0 and fails this test, so the default of 16 stays; 8 itself is
    // refused too.
    if (value > 8.0f)
        rowHeight = value;

    if (listView != nullptr)
        listView->setRowHeight (rowHeight);
}

void XciSonaplexProConfigurationManagerView::buildListView()
{
    if (listView != nullptr)
        removeChildComponent (listView.get());

    // The old list is dropped before the target test, so a null target leaves no list behind.
    listView.reset();

    if (target == nullptr)
        return;

    listView = std::make_unique<ListView> (*target, default_windows::routerOf (config), rowHeight);
    listView->onPresetLoaded = [this]
    { closeAfterLoading(); };
    addAndMakeVisible (*listView);
    // A new list has no bounds, and adding it does not resize this component, so it is placed
    // here.
    resized();
}

void XciSonaplexProConfigurationManagerView::open (const juce::String& instanceTag)
{
    auto* found = config.targets != nullptr ? config.targets->findByInstanceTag (instanceTag) : nullptr;

    // An unknown tag changes nothing: neither the frame nor the oscilloscope is touched.
    if (found == nullptr)
        return;

    // Rebuilding would lose the chosen folder and scroll position, so a list already showing this
    // target is only refreshed.
    if (found != target || listView == nullptr)
    {
        target = found;
        buildListView();
    }
    else
    {
        // The folder may have changed while the window was closed (the file manager, another
        // instance): it opens on what it showed, then on the folder as it is.
        listView->refresh();
    }

    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::hideOscilloscope);
    frame.setVisible (true);
    frame.setWindowTitle ("Presets");
}

void XciSonaplexProConfigurationManagerView::closeAfterLoading()
{
    frame.setVisible (false);
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::showOscilloscope);
}

void XciSonaplexProConfigurationManagerView::resized()
{
    if (listView == nullptr)
        return;

    const auto w = getWidth();
    const auto h = getHeight();
    // At 400 by 300 the centred area is 380 by 285; taking 30 off the top and 10 off the bottom
    // leaves 380 by 245 for the list.
    const auto area = getLocalBounds().withSizeKeepingCentre ((int) ((float) w * 0.95f), (int) ((float) h * 0.95f));
    listView->setBounds (area.withTrimmedBottom (10).withTrimmedTop (30));
}
