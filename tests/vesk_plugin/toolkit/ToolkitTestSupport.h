/*
 * Lets a toolkit test run on a real processor without a plug-in definition of its own on disk: the
 * test passes a function that writes the store's contents, and the processor hands it to its base
 * wrapped as a definition.
 */
#pragma once

#include <EditorTestServices.h>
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
        // Calling an empty std::function throws, so a test that needs no definition may pass
        // nullptr and gets a store with nothing added here.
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
    // The factory lambda keeps a reference to the log, not a copy, so the log must outlive every
    // use of that factory.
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

using sonaplex::test::EditorServices;
using sonaplex::test::paintToImage;
} // namespace vesk::test
