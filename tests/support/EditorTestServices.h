#pragma once

#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonaplex::test
{
/** What an editor gives the controls it builds: a router proxy, stream subscriptions and the
    master construction context of a real plug-in processor. */
struct EditorServices
{
    explicit EditorServices (vesk::TolvaneProcessor& p, bool withTargets = true)
        : proxy (p.getRouter())
        , streams (p.getAudioStreams())
    {
        config.router = &proxy;
        config.store = &p.getStore();
        config.processor = &p;
        config.targets = withTargets ? &p.getTargets() : nullptr;
        config.streams = &streams;
    }

    vesk::MessageRouterProxy proxy;
    vesk::AudioStreamListenerManager streams;
    vesk::ObjConfig config;
};

/** The component painted into an ARGB image of its size. */
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace sonaplex::test
