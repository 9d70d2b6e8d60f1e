/*
 * Builds the plug-in's windows around a real processor and records the messages that pass through
 * its router. The constructor wires the config, registers the recording handlers, empties the
 * libraries folder and then builds the controls, so messages sent during building are recorded
 * too. Tests send messages or click buttons and compare the record with expected texts. The
 * remaining functions turn values and colours into readable text and compare pixels.
 */
#include "DefaultWindowsTestSupport.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedIdentifiers.h>

#include <gtest/gtest.h>

namespace default_windows::test
{
WindowsRig::WindowsRig()
    : proxy (processor.getRouter())
    , streams (processor.getAudioStreams())
    , recorder (processor.getRouter())
{
    lookAndFeel->makeDefault();
    config.router = &proxy;
    config.store = &processor.getStore();
    config.processor = &processor;
    config.targets = &processor.getTargets();
    config.streams = &streams;

    // Only the addresses and ids listed here are recorded; a test that expects another message has
    // to add it. The captured pointer refers to a string literal, so it outlives the handler.
    for (const auto* address : {"toggleOsc", "libraryLoaded", "ibrary_should_be_deleted", "confirm_library_deletion", "ibrary_to_be_deleted_is_in_use", "ibrary_was_deleted", "show_corpusmaker_missing", "missingAudioFilesAnswered"})
        recorder.addHandler (juce::String (address), [this, address] (const vesk::Msg& m)
                             { record (address, m.value); });

    for (const auto id : {8006, 8007, 8008, 8011, 8012, 8013, 8015})
        recorder.addHandler (id, [this, id] (const vesk::Msg& m)
                             { record (juce::String (id), m.value); });

    getLibrariesFolder().deleteRecursively();
    root.setSize (720, 625);
    build();
}

WindowsRig::~WindowsRig()
{
    // The controls go before the libraries folder is deleted, and while the root, config and
    // router they were built with still exist.
    builder.reset();
    getLibrariesFolder().deleteRecursively();
}

void WindowsRig::build()
{
    // The old controls are destroyed before a new builder exists, so two sets never share the
    // root. Pointers obtained from find() are invalid after this.
    builder.reset();
    builder = std::make_unique<vesk::XmlComponentBuilder>();
    builder->build (processor.getStore(), config, root);
}

void WindowsRig::send (int id, const juce::var& value)
{
    processor.getRouter().sendMessage ({id, value});
}

void WindowsRig::send (const juce::String& address, const juce::var& value)
{
    auto& router = processor.getRouter();
    router.sendMessage ({router.getMessageId (address), value});
}

void WindowsRig::click (juce::Button& button)
{
    button.triggerClick();
    sonaplex::test::pumpMessages (20);
}

void WindowsRig::makeLibraries (const juce::StringArray& names)
{
    for (const auto& name : names)
    {
        const auto folder = getLibrariesFolder().getChildFile (name);
        folder.createDirectory();
        folder.getChildFile ("NewSamplesPath.txt").replaceWithText ("");
    }
}

void WindowsRig::record (const juce::String& label, const juce::var& value)
{
    messages.add (label + ": " + describe (value));

    // The entry is already in the list when the callback runs, so the callback can look at the
    // whole sequence so far.
    if (onMessage)
        onMessage (messages[messages.size() - 1]);
}

// Arrays are described recursively, so true, "Moved Kit" and 2 become "[true, Moved Kit, 2]".
// Booleans are handled before the general conversion, which would write them as 1 and 0.
juce::String describe (const juce::var& value)
{
    if (value.isVoid())
        return "void";

    if (const auto* array = value.getArray())
    {
        juce::StringArray parts;

        for (const auto& element : *array)
            parts.add (describe (element));

        return "[" + parts.joinIntoString (", ") + "]";
    }

    if (value.isBool())
        return (bool) value ? "true" : "false";

    return value.toString();
}

bool isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance && std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

juce::String toText (juce::Colour colour)
{
    return colour.toDisplayString (true);
}

void expectPixels (const juce::Image& image, std::initializer_list<PixelProbe> probes)
{
    for (const auto& p : probes)
    {
        // The trace adds the probe's name to a failure, and the loop goes on to the remaining
        // probes.
        SCOPED_TRACE (p.what);
        const auto actual = image.getPixelAt (p.x, p.y);
        EXPECT_TRUE (isNear (actual, p.expected)) << toText (actual) << " at " << p.x << ", " << p.y;
    }
}

juce::StringArray texts (std::initializer_list<const char*> items)
{
    juce::StringArray result;

    for (const auto* item : items)
        result.add (item);

    return result;
}
} // namespace default_windows::test
