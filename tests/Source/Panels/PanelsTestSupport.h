#pragma once

#include <EditorTestServices.h>
#include <MessagePump.h>
#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/PluginProcessor.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sonaplex::test
{
/** The real plug-in processor with the services an editor gives its panels, and the main view's
    construction context: the panels bind the attributes of the plug-in's own definition. */
struct PluginStore
{
    PluginStore()
        : proxy (processor.getRouter())
        , streams (processor.getAudioStreams())
    {
        config.router = &proxy;
        config.store = &processor.getStore();
        config.processor = &processor;
        config.targets = &processor.getTargets();
        config.streams = &streams;
        config.path = "ui_holder_viewport";

        for (auto object : processor.getStore().getDefinition())
            if (object.getProperty ("name").toString() == "ui_holder_viewport")
                config.node = object;
    }

    /** The store node that holds host parameter slot n's value ("/current/params/n/value"). */
    juce::ValueTree parameterNode (int n) { return processor.getStore().getParamsNode().getChildWithName (juce::String (n)).getChildWithName ("value"); }

    /** The real value of host parameter slot n as the store holds it. */
    juce::var storedParameter (int n) { return parameterNode (n).getProperty ("value"); }

    /** Writes the store value of slot n as a host-side change would arrive. */
    void storeParameter (int n, const juce::var& value) { parameterNode (n).setProperty ("value", value, nullptr); }

    /** The host's normalised value of slot n. */
    float hostValue (int n) { return processor.getParameters()[n]->getValue(); }

    /** A child of "/current/other/customPresetData" (created when missing). */
    juce::ValueTree customNode (const juce::String& type)
    {
        return processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr).getOrCreateChildWithName (type, nullptr);
    }

    juce::ValueTree voiceControls (int voice) { return customNode (kVoiceControlsTreeType + juce::String (voice)); }
    juce::ValueTree nonAutomatable() { return customNode (kNonAutomatableParamTreeType); }

    Vesk_templateAudioProcessor processor;
    vesk::MessageRouterProxy proxy;
    vesk::AudioStreamListenerManager streams;
    vesk::ObjConfig config;
};

/** One usage hit as the panels hand it on: action, category, label. */
struct Hit
{
    juce::String action, category, label;
    bool operator== (const Hit& other) const { return action == other.action && category == other.category && label == other.label; }
};

inline std::ostream& operator<< (std::ostream& os, const Hit& hit)
{
    return os << "(" << hit.action << " | " << hit.category << " | " << hit.label << ")";
}

/** Records the event hits handed to the reporter's delivery step while it lives. */
struct HitRecorder
{
    HitRecorder()
    {
        UsageAnalytics::getInstance()->setDeliveryObserver ([this] (const juce::StringPairArray& hit)
                                                            {
                                                                if (hit["t"] == "event")
                                                                    hits.push_back ({hit["ea"], hit["ec"], hit["el"]}); });
    }

    ~HitRecorder() { UsageAnalytics::getInstance()->setDeliveryObserver ({}); }

    std::vector<Hit> hits;
};

/** Counts property changes anywhere below a node. */
struct WriteCounter : juce::ValueTree::Listener
{
    explicit WriteCounter (juce::ValueTree nodeToWatch)
        : node (std::move (nodeToWatch))
    {
        node.addListener (this);
    }

    ~WriteCounter() override { node.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++writes; }

    juce::ValueTree node;
    int writes = 0;
};

/** A mouse event at a position of the component (left button, no movement since the press). */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, int clicks = 1, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false);
}

/** Lets posted messages (clicks, asynchronous slider notifications) arrive. */
inline void settle()
{
    pumpMessages (30);
}

inline bool isYellow (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() < 80;
}
} // namespace sonaplex::test
