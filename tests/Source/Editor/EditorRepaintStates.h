/*
 * Supplies a fixed sequence of named steps that bring an open editor into different visible
 * states. A caller applies them in order to the same OpenEditor and can examine the picture after
 * each one. The steps build on each other and nothing is undone between them, so moving or
 * removing one changes what the later ones show.
 */
#pragma once

#include "ViewportTestSupport.h"

#include <PanelsTestSupport.h>

#include <Source/Panels/AudioControlsView.h>

#include <functional>
#include <vector>

namespace editor_test
{
/** A step that changes what the editor shows, and its name. */
struct RepaintState
{
    const char* name;
    // Changes the editor passed in and keeps no state of its own.
    std::function<void (OpenEditor&)> apply;
};

/** Steps taken in order on one open editor: the selected voice and its tab, knob and pad values,
    mutes, the transient switch, a missing library, and the dynamic-input panel (1080 wide). */
inline std::vector<RepaintState> repaintStates()
{
    // The spelled-out return type keeps this a reference; a deduced one would try to copy the
    // view. The steps capture the lambda by value, so they stay valid after this function returns.
    const auto controls = [] (OpenEditor& e) -> AudioControlsView&
    { return e.view->getAudioControlsView(); };

    // The first step does nothing, which gives the freshly opened editor a state of its own.
    return {
        {"opened", [] (OpenEditor&) {}},
        {"voice 2 selected", [controls] (OpenEditor& e)
         {
             controls (e).setSelectedVoice (2);
             controls (e).showVoice (2);
         }},
        {"voice 2 transient tab", [controls] (OpenEditor& e)
         { controls (e).getVoiceTabs (2).setCurrentTabIndex (1); }},
        {"values", [controls] (OpenEditor& e)
         {
             auto& c = controls (e);
             auto& pad = c.getXYPadControlsView().getPad();
             // Press and release at the same point make a click without a drag.
             pad.mouseDown (sonaplex::test::mouseAt (pad, {60.0f, 40.0f}));
             pad.mouseUp (sonaplex::test::mouseAt (pad, {60.0f, 40.0f}));
             // Synchronous notification runs the slider's listeners before setValue returns, so
             // the step ends with them already told.
             c.getTransientControls (2).getKnob (1).getSlider().setValue (0.8, juce::sendNotificationSync);
             // Voice 2 is selected here; voice 0 is shown only by a later step.
             c.getKnobController (0).getPlaybackSpeedKnob().getSlider().setValue (0.3, juce::sendNotificationSync);
             c.getKnobController (2).getVolumeKnob().getSlider().setValue (0.9, juce::sendNotificationSync);
         }},
        {"mutes", [controls] (OpenEditor& e)
         {
             auto& pad = controls (e).getXYPadControlsView();
             pad.getMuteButton (1).setToggleState (true, juce::sendNotificationSync);
             pad.getMuteButton (3).setToggleState (true, juce::sendNotificationSync);
         }},
        {"transient switch clicked", [controls] (OpenEditor& e)
         { controls (e).getTransientControls (2).getTransientSwitch().triggerClick(); }},
        {"voice 0 with a missing library", [controls] (OpenEditor& e)
         {
             controls (e).setVoiceLibraryMissing (true, 1);
             controls (e).setSelectedVoice (0);
             controls (e).showVoice (0);
             controls (e).getKnobController (0).getResponseSelector().setSelectedIndex (2);
         }},
        {"dynamic input open", [] (OpenEditor& e)
         { e.view->dynamicInputPanelToggled (true); }},
        {"voice 3 at 1080", [controls] (OpenEditor& e)
         {
             // Runs after the dynamic-input step, so voice 3 appears in the widened editor.
             controls (e).setSelectedVoice (3);
             controls (e).showVoice (3);
         }},
    };
}
} // namespace editor_test
