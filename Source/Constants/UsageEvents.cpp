#include "UsageEvents.h"

#include <vesk_plugin/store/GlobalConfig.h>

// The category text ends in a blank: the sender appends the voice digit.
const juce::String kEventCategoryVoice ("Voice ");
const juce::String kEventCategoryDynamicInput ("Dynamic input");
const juce::String kEventCategoryMainControls ("Main controls");
const juce::String kEventCategoryLibrarySearch ("Library Search");

const juce::String kEventLoadedLibrary ("Loaded Library");
const juce::String kEventClickedButton ("Clicked Button");
const juce::String kEventPanelOpened ("Panel Opened");
const juce::String kEventPanelClosed ("Panel Closed");
const juce::String kEventSliderValueChanged ("Slider value changed");
const juce::String kEventYPositionMoved ("y position moved");
const juce::String kEventXPositionMoved ("x position moved");
const juce::String kEventTabClicked ("Tab clicked");

const juce::String kScreenVisualiserView ("Visualiser View");
const juce::String kScreenLibraryListView ("Library List View");
const juce::String kScreenSampleBrowserView ("Sample Browser View");

const juce::String kAnalyticsPropertyId ("UA-00000000-1");
const juce::String kProductName ("Sonaplex Pro");

const juce::String kAnalyticsPropertyIdSetting ("analytics_property_id");

juce::String getAnalyticsPropertyId()
{
    const auto configured = vesk::getConfigValue (juce::Identifier (kAnalyticsPropertyIdSetting)).toString().trim();
    return configured.isNotEmpty() ? configured : kAnalyticsPropertyId;
}
