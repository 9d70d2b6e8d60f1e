#pragma once

#include <HostTestSupport.h>

#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <functional>

namespace vesk::test
{
/** A definition written by the test itself. */
class FunctionDefinition : public StoreDefinitionInitalizer
{
public:
    explicit FunctionDefinition (std::function<void (Store&)> writeDefinition)
        : write (std::move (writeDefinition))
    {
    }

    void initialise (Store& store) override
    {
        if (write)
            write (store);
    }

private:
    std::function<void (Store&)> write;
};

/** A processor on the framework's base whose store holds the test's definition. */
class ToolkitTestProcessor : public TolvaneProcessor
{
public:
    ToolkitTestProcessor (EngineLog& log, std::function<void (Store&)> writeDefinition)
        : TolvaneProcessor (
            std::make_unique<FunctionDefinition> (std::move (writeDefinition)), [&log] (const TolvaneProcessorInit& init)
            { return std::make_unique<LoggingSubProcessor> (init, log); },
            BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};

/** What an editor gives its controls: a router proxy, stream subscriptions and the master config. */
struct EditorServices
{
    explicit EditorServices (TolvaneProcessor& p)
        : proxy (p.getRouter())
        , streams (p.getAudioStreams())
    {
        config.router = &proxy;
        config.store = &p.getStore();
        config.processor = &p;
        config.targets = &p.getTargets();
        config.streams = &streams;
    }

    MessageRouterProxy proxy;
    AudioStreamListenerManager streams;
    ObjConfig config;
};

/** The component painted into an ARGB image of its size. */
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}
} // namespace vesk::test
