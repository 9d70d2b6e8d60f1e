#pragma once

#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/store/TreeWatcherList.h>

namespace vesk
{
/** The whole-plug-in preset target: its state is the store's "/current"; its roots are
    "User Presets" ($USER_LIBRARY_DIR/Presets/main, created) and "Factory Presets"
    ($FACTORY_LIBRARY_DIR/Presets/main), which follow the store's "library_directory" setting as it
    comes from the disk or changes. Instance tag "plugin_presets", file kind "preset". */
class PluginPresetConfigurationTarget : public ConfigurationTarget
{
public:
    /** Registers in the list and builds the two roots (creating the user root's folders). */
    PluginPresetConfigurationTarget (MessageRouter& router, Store* store, ConfigurationTargetList* targetList);

    ~PluginPresetConfigurationTarget() override;

    /** Calls presetsChanged on every listener, last registered first. */
    void refresh() override;
    /** A deep copy of "/current"; always succeeds. */
    juce::Result getDataFromPlugin (juce::ValueTree& out) override;
    /** Makes data (the same tree) the store's "/current"; always succeeds. */
    juce::Result setDataInPlugin (const juce::ValueTree& data) override;
    /** "/current" of the store. */
    ValueTreePath getStatePath() const override;

    /** The instance tag of the whole-plug-in target. */
    static const char* const instanceTagText;

private:
    Store* pluginStore = nullptr;
    TreeWatcherList settingsWatch;
};
} // namespace vesk
