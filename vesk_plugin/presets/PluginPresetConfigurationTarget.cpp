#include "PluginPresetConfigurationTarget.h"

#include <vesk_plugin/presets/LibraryRootLocation.h>
#include <vesk_plugin/store/Store.h>

namespace vesk
{
const char* const PluginPresetConfigurationTarget::instanceTagText = "plugin_presets";

PluginPresetConfigurationTarget::PluginPresetConfigurationTarget (MessageRouter& router, Store* store, ConfigurationTargetList* targetList)
    : ConfigurationTarget (router, store, "Plugin Presets", juce::String (pluginName) + "_plugin_presets", instanceTagText, "preset", targetList)
    , pluginStore (store)
{
    // Bits 0x02 and 0x04 of the user root's flags are kept for compatibility; only 0x10
    // (create the folders) acts.
    addLibraryRoot ("User Presets", "$USER_LIBRARY_DIR/Presets/main", 0x16);
    addLibraryRoot ("Factory Presets", "$FACTORY_LIBRARY_DIR/Presets/main", 0x01);

    // An instance is built before the settings file has answered (GlobalConfig): the user's
    // library folder may come later, or change.
    if (pluginStore != nullptr)
        settingsWatch.add (ValueTreePath (pluginStore->getRoot(), "/config[library_directory]"), [this] (const juce::var&)
                           { followLibraryRootTemplates(); });
}

PluginPresetConfigurationTarget::~PluginPresetConfigurationTarget() = default;

void PluginPresetConfigurationTarget::refresh()
{
    callListenersInReverse();
}

juce::Result PluginPresetConfigurationTarget::getDataFromPlugin (juce::ValueTree& out)
{
    out = pluginStore->getCurrentCopy();
    return juce::Result::ok();
}

juce::Result PluginPresetConfigurationTarget::setDataInPlugin (const juce::ValueTree& data)
{
    pluginStore->replaceCurrent (data);
    return juce::Result::ok();
}

ValueTreePath PluginPresetConfigurationTarget::getStatePath() const
{
    return ValueTreePath (pluginStore->getRoot(), "/current");
}
} // namespace vesk
