#pragma once

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/DataFolders.h>
#include <vesk_plugin/presets/PluginPresetConfigurationTarget.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/ui/UiDefinition.h>

#include "StoreTestSupport.h"

#include <TestEnvironment.h>

#include <sys/stat.h>

namespace vesk::test
{
/** All 50 host parameter slots, each with its own range and default. */
class FiftyParameterDefinition : public StoreDefinitionInitalizer
{
public:
    void initialise (Store& store) override
    {
        UiDefinition main (store.getDefinition(), "main", "panel");

        for (int n = 0; n < 50; ++n)
            main.bindToParameter (n, "p" + juce::String (n), "Param " + juce::String (n), 0.0f, (float) (n + 1), 0.5f, 1.0f);
    }
};

/** One instance's store, router and plug-in preset target, over settings in a temp folder. */
struct PresetInstance
{
    explicit PresetInstance (const juce::File& settingsFile, const juce::var& libraryDirectory = {})
        : fifo (16384)
        , store (std::make_unique<FiftyParameterDefinition>(), fifo, settingsFile)
    {
        if (!libraryDirectory.isVoid())
            store.getGlobalConfig().setValue ("library_directory", libraryDirectory);

        target = std::make_unique<PluginPresetConfigurationTarget> (router, &store, &targets);
    }

    ~PresetInstance()
    {
        target.reset();
        fifo.enabled = false;
        fifo.runPending();
    }

    /** The live value of parameter n. */
    juce::var getParameter (int n) { return store.getParameterValue (n).getValue(); }

    /** Sets the live value of parameter n. */
    void setParameter (int n, double value) { store.getParameterValue (n).setValue (value); }

    MessageRouter router;
    ConfigurationTargetList targets;
    SettingsWritesFinished writesFinished;
    JobFifo fifo;
    Store store;
    std::unique_ptr<PluginPresetConfigurationTarget> target;
};

/** The user and factory preset roots of the plug-in's target, emptied before and after a test. */
struct PresetFolders
{
    PresetFolders()
    {
        clear();
        user.createDirectory();
    }

    ~PresetFolders() { clear(); }

    void clear()
    {
        for (const auto& f : {user, factory, getUserDataFolder().getChildFile ("Library"), getSharedDataFolder().getChildFile ("Library")})
        {
            ::chmod (f.getFullPathName().toRawUTF8(), 0755);
            f.deleteRecursively();
        }
    }

    /** Writes a file, creating its folders. */
    static juce::File writeFile (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    const juce::File user = getUserDataFolder().getChildFile ("Library/Presets/main");
    const juce::File factory = getSharedDataFolder().getChildFile ("Library/Presets/main");
    sonaplex::test::ScopedTempFolder temp;
};
} // namespace vesk::test
