#pragma once

#include "VersionCheckFixture.h"

#include <Source/Constants/ServerSettings.h>
#include <Source/PluginProcessor.h>
#include <Source/TopBar/TbItem.h>
#include <Source/TopBar/TbName.h>
#include <Source/TopBar/XmlTopBar.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/DataFolders.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <EditorTestServices.h>
#include <LocalHttpServer.h>
#include <MessagePump.h>
#include <RecordingOpener.h>
#include <TestEnvironment.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace sonaplex::test::topbar
{
using sonaplex::test::EditorServices;
using sonaplex::test::paintToImage;

/** The plug-in's real processor, its presets in the user preset folder, a recording opener, an
    install prefix of the test's own, the test server as update server and maker's site, and a
    record of the messages the bar sends ("address: value"). */
class TopBarFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { LocalHttpServer::bypassProxies(); }

    TopBarFixture()
    {
        userPresets.deleteRecursively();
        ::setenv ("SONAPLEX_PREFIX", prefix.get().getFullPathName().toRawUTF8(), 1);
        setSetting (kUpdateServerSetting, server.getBaseAddress() + "/storage");
        setSetting (kMakerWebsiteSetting, server.getBaseAddress() + "/site");

        auto& router = processor.getRouter();

        for (const auto* address : {"toggleOsc", "notify/show_version_updater", "notify/show_version_unavailable_updater", "notify/show_about", "notify/open_preset_manager_with_instance_tag", "notify/notice"})
            recorder.addHandler (juce::String (address), [this, address] (const vesk::Msg& m)
                                 { messages.add (juce::String (address) + ": " + describe (m.value)); });

        recorder.addHandler (8000, [this] (const vesk::Msg& m)
                             { messages.add ("8000: " + m.value.toString()); });
        juce::ignoreUnused (router);
    }

    ~TopBarFixture() override
    {
        server.holdReplies (false);
        userPresets.deleteRecursively();
        ::unsetenv ("SONAPLEX_PREFIX");
    }

    /** Sets (or, with a void value, removes) a setting of the processor's "settings.dat". */
    void setSetting (const juce::String& name, const juce::var& value)
    {
        auto& config = processor.getStore().getGlobalConfig();

        if (value.isVoid())
            config.getNode().removeProperty (juce::Identifier (name), nullptr);
        else
            config.setValue (juce::Identifier (name), value);
    }

    /** A preset file in the user preset folder; its name is the file's. */
    juce::File writePreset (const juce::String& name)
    {
        const auto file = userPresets.getChildFile (name + ".preset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<current/>");
        processor.getTargets().findByInstanceTag ("plugin_presets")->refresh();
        return file;
    }

    /** A bar of width x 23 on the processor's services. */
    std::unique_ptr<XmlTopBar> makeBar (int width = 720, bool withTargets = true)
    {
        services = std::make_unique<EditorServices> (processor, withTargets);
        auto bar = std::make_unique<XmlTopBar> (services->config);
        bar->setBounds (0, 0, width, 23);
        return bar;
    }

    juce::File userPresets = vesk::getUserDataFolder().getChildFile ("Library/Presets/main");
    ScopedTempFolder prefix;
    LocalHttpServer server;
    RecordingOpener opener;
    Vesk_templateAudioProcessor processor;
    vesk::AutoMessageHandler<vesk::MessageRouter> recorder{processor.getRouter()};
    std::unique_ptr<EditorServices> services;
    juce::StringArray messages;
};
} // namespace sonaplex::test::topbar
