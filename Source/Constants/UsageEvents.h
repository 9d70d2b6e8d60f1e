#pragma once

#include <juce_core/juce_core.h>

// The vocabulary of usage reports: event categories and actions, screen views, session values.

/** Category prefix of a voice's events; the sender appends the voice index. */
extern const juce::String kEventCategoryVoice;
/** Category of the dynamic-input panel's events. */
extern const juce::String kEventCategoryDynamicInput;
/** Category of controls that belong to no voice. */
extern const juce::String kEventCategoryMainControls;
/** Category of the library view's search band. */
extern const juce::String kEventCategoryLibrarySearch;

/** A voice-select button was clicked. */
extern const juce::String kEventLoadedLibrary;
/** A button was clicked (label: its new state). */
extern const juce::String kEventClickedButton;
/** A side panel was opened. */
extern const juce::String kEventPanelOpened;
/** The dynamic-input panel was closed. */
extern const juce::String kEventPanelClosed;
/** An encoder, slider or selector changed value (label: the control's name). */
extern const juce::String kEventSliderValueChanged;
/** The XY pad's vertical position changed. */
extern const juce::String kEventYPositionMoved;
/** The XY pad's horizontal position changed. */
extern const juce::String kEventXPositionMoved;
/** A voice's tabbed controls switched tab. */
extern const juce::String kEventTabClicked;

/** The lower area shows the visualiser. */
extern const juce::String kScreenVisualiserView;
/** The lower area shows the voice's library list. */
extern const juce::String kScreenLibraryListView;
/** The lower area shows the voice's sample browser. */
extern const juce::String kScreenSampleBrowserView;

/** The default analytics property identifier (the setting "analytics_property_id" overrides it). */
extern const juce::String kAnalyticsPropertyId;
/** The application name reported with a session. */
extern const juce::String kProductName;

/** The setting that holds the analytics property identifier. */
extern const juce::String kAnalyticsPropertyIdSetting;

/** The analytics property identifier: the setting when present and not empty, else the default. */
juce::String getAnalyticsPropertyId();
