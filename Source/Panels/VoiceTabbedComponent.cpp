#include "VoiceTabbedComponent.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>

VoiceTabbedComponent::VoiceTabbedComponent (const vesk::ObjConfig& config, int voiceToUse)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
    , voice (voiceToUse)
    , analytics (UsageAnalytics::getInstance())
{
    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    nonAutomatableParamPaths = std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (
        vesk::ValueTreePath (root, "/current/other/customPresetData/" + kNonAutomatableParamTreeType));
}

VoiceTabbedComponent::~VoiceTabbedComponent() = default;

void VoiceTabbedComponent::currentTabChanged (int newIndex, const juce::String& newTabName)
{
    // A restored index outside the tabs selects none; storing -1 would only lose the saved one.
    if (!isVisible() || newIndex < 0)
        return;

    vesk::writeProperty (nonAutomatableParamPaths->getNode(), kNonAutomatablePropertyIds[5 + voice], newIndex);
    analytics->sendLabelledEvent (kEventTabClicked, voiceEventCategory (voice), newTabName);
}
