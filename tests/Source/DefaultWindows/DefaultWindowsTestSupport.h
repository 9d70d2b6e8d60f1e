#pragma once

#include <vesk_plugin/common/LookAndFeelVK.h>

#include <Source/PluginProcessor.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/toolkit/ObjConfig.h>
#include <vesk_plugin/toolkit/XmlComponentBuilder.h>

#include <EditorTestServices.h>
#include <MessagePump.h>
#include <QueuedPathChooser.h>
#include <TestEnvironment.h>

#include <functional>
#include <memory>

namespace default_windows::test
{
/** The plug-in's real processor, the services an editor gives its controls, and every type
    registered in this program built from the plug-in's own definition under a 720 x 625 root,
    as the editor builds them. A record of the messages the windows send (and that tests send),
    in the order sent, is kept from before the windows exist. */
class WindowsRig
{
public:
    /** The libraries folder is emptied first, so each rig starts without libraries. */
    WindowsRig();
    ~WindowsRig();

    /** The first built control of that class, or null. */
    template <typename Control>
    Control* find() const
    {
        for (const auto& control : builder->getControls())
            if (auto* typed = dynamic_cast<Control*> (control.get()))
                return typed;

        return nullptr;
    }

    /** Builds the definition (again, after the libraries changed); the previous controls go first. */
    void build();

    /** Sends a numeric or named message as another component would. */
    void send (int id, const juce::var& value);
    void send (const juce::String& address, const juce::var& value);

    /** Clicks the button as a user does (the click arrives as a message) and lets it run. */
    static void click (juce::Button& button);

    /** Creates library folders (each with an empty "NewSamplesPath.txt") in the libraries folder. */
    static void makeLibraries (const juce::StringArray& names);

    /** "address: value" (or "id: value") per message, oldest first; arrays as "[a, b]", void as "void". */
    juce::StringArray messages;
    /** Called with each entry as it is recorded. */
    std::function<void (const juce::String&)> onMessage;

    Vesk_templateAudioProcessor processor;
    // The framework's look-and-feel as the process's default, as an editor makes it when it opens.
    juce::SharedResourcePointer<vesk::LookAndFeelVK> lookAndFeel;
    vesk::MessageRouterProxy proxy;
    vesk::AudioStreamListenerManager streams;
    vesk::ObjConfig config;
    juce::Component root;

private:
    void record (const juce::String& label, const juce::var& value);

    vesk::AutoMessageHandler<vesk::MessageRouter> recorder;
    std::unique_ptr<vesk::XmlComponentBuilder> builder;
};

/** A message value as the record writes it. */
juce::String describe (const juce::var& value);

using sonaplex::test::paintToImage;

/** Whether two colours differ by at most tolerance in each channel, alpha included. */
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

/** For gtest messages. */
juce::String toText (juce::Colour colour);

/** A colour expected at a point of a snapshot. */
struct PixelProbe
{
    const char* what;
    int x, y;
    juce::Colour expected;
};

/** Checks every probe on the image, naming the ones that differ. */
void expectPixels (const juce::Image& image, std::initializer_list<PixelProbe> probes);

/** A list of texts, for comparing whole sequences. */
juce::StringArray texts (std::initializer_list<const char*> items);
} // namespace default_windows::test
