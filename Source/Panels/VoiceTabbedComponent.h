#pragma once

#include <CommonSource/Audio/NonAutomatableParamPaths.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class UsageAnalytics;

/** One voice's tabs ("Voice Controls", "Transient Controls"); while visible, the open tab is kept
    in the store as "voiceTabIndex_" + voice so presets and saved sessions restore it. */
class VoiceTabbedComponent : public juce::TabbedComponent
{
public:
    /** The tabs of voice (0..3); config supplies the store. */
    VoiceTabbedComponent (const vesk::ObjConfig& config, int voice);
    ~VoiceTabbedComponent() override;

    /** Stores the new tab and reports "Tab clicked"; nothing while hidden, or for no tab. */
    void currentTabChanged (int newIndex, const juce::String& newTabName) override;

    /** The part of this component that voices' tabs stacked in front of it paint over with an
        opaque fill (its own coordinates); empty where none does. */
    juce::RectangleList<int> getAreaCoveredInFront() const;

    /** The area this component's own paint fills with an opaque tab colour; empty when the tab
        colour is not opaque or no tab is open. */
    juce::Rectangle<int> getOpaqueContentArea() const;

    /** The voice. */
    int getVoice() const noexcept { return voice; }

private:
    const int voice;
    UsageAnalytics* analytics;
    std::unique_ptr<sonaplex::audio::NonAutomatableParamPaths> nonAutomatableParamPaths;

    JUCE_DECLARE_NON_COPYABLE (VoiceTabbedComponent)
};
