/*
 * Supplies what panel tests share: a processor with a described panel, a configuration that needs
 * no processor, synthetic mouse events, and audio files made and decoded by the sox command-line
 * tools. The sox helpers record a failed run as a test expectation and still return, so callers
 * may receive a missing file or empty channels.
 */
#include "EffectPanelTestSupport.h"

#include <ExternalTools.h>
#include <MessagePump.h>

#include <gtest/gtest.h>

namespace vantric::test
{
// Lets the caller add objects to a ready-made panel definition. The function is captured by copy,
// so the callback doesn't depend on the constructor's argument. Members are built in the order of
// their declaration, so processor has to be declared before services, which takes it.
PanelHost::PanelHost (std::function<void (vesk::UiDefinition&)> describe)
    : processor (log, [describe] (vesk::Store& store)
                 {
                     vesk::UiDefinition panel (store.getDefinition(), "panel", "effect_panel");

                     // Calling an empty std::function throws, so without a description the panel
                     // simply stays bare.
                     if (describe)
                         describe (panel); })
    , services (processor)
{
}

// Hands the whole store to the caller and adds no panel of its own. The unnamed bool is never
// read; it only tells this overload from the other.
PanelHost::PanelHost (std::function<void (vesk::Store&)> writeDefinition, bool)
    : processor (log, std::move (writeDefinition))
    , services (processor)
{
}

vesk::ObjConfig PanelHost::configFor (const juce::String& objectName)
{
    auto config = services.config;
    const auto definition = processor.getStore().getDefinition();

    // The loop doesn't stop at a match, so the last of several children with the same name wins.
    // Without a match the node stays as copied from services, though the path is still set to the
    // requested name.
    for (const auto& child : definition)
        if (child.getProperty ("name").toString() == objectName)
            config.node = child;

    config.path = objectName;
    return config;
}

void PanelHost::setParameterValue (int n, const juce::var& value)
{
    processor.getStore().getParameterValue (n).setValue (value);
}

DetachedContext::DetachedContext()
{
    vesk::UiDefinition panel (root.getOrCreateChildWithName ("definition", nullptr), "panel", "effect_panel");
    // The configuration holds a plain pointer to a member of this context, so it must not be used
    // after the context is gone.
    config.router = &proxy;
    config.node = panel.getObjectNode();
    config.path = "panel";
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers, juce::Point<float> downPosition)
{
    // A negative x stands for no press point given, and the event then counts as pressed where it
    // is. The last argument below marks it as a drag only if the two positions differ.
    if (downPosition.x < 0.0f)
        downPosition = position;

    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition,
                             now,
                             1,
                             position != downPosition);
}

juce::Point<int> pointOnCircle (juce::Point<float> centre, float radius, float angle)
{
    // JUCE measures the angle in radians clockwise from the top: centre (50, 50), radius 10 and
    // angle 0 give (50, 40).
    return centre.getPointOnCircumference (radius, angle).roundToInt();
}

juce::File makeSineFile (const juce::File& folder, const juce::String& name, int channels, double seconds)
{
    const auto file = folder.getChildFile (name);
    juce::StringArray arguments{"sox", "-n", "-r", "48000", "-c", juce::String (channels)};

    // Ogg is a lossy format without a fixed sample size, so the bit depth is passed for other
    // formats only.
    if (!file.hasFileExtension (".ogg"))
        arguments.addArray ({"-b", "16"});

    arguments.addArray ({file.getFullPathName(), "synth", juce::String (seconds), "sine", "440"});

    // A second tone makes swapped or merged channels noticeable.
    if (channels > 1)
        arguments.addArray ({"sine", "660"});

    arguments.addArray ({"vol", "0.5"});
    const auto result = sonaplex::test::runProcess (arguments);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return file;
}

bool waitForOverview (WaveformViewer& viewer)
{
    // Pumping messages rather than sleeping lets work posted to this thread run during the wait.
    return sonaplex::test::pumpUntil ([&viewer]
                                      { return !viewer.isOverviewPending(); },
                                      60000);
}

std::vector<std::vector<float>> decodeWithSox (const juce::File& file)
{
    // The extension becomes part of the raw file's name: tone.wav gives tone-wav.f32, so tone.ogg
    // in the same folder can't collide with it.
    const auto raw = file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + file.getFileExtension().substring (1) + ".f32");
    const auto result = sonaplex::test::runProcess ({"sox", file.getFullPathName(), "-t", "f32", raw.getFullPathName()});
    EXPECT_EQ (result.exitCode, 0) << result.output;

    const auto info = sonaplex::test::runProcess ({"soxi", "-c", file.getFullPathName()});
    // If soxi prints no number the value is 0, and the minimum of 1 prevents a division by zero
    // below.
    const auto channels = juce::jmax (1, info.output.trim().getIntValue());

    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    raw.deleteFile();

    const auto* values = static_cast<const float*> (data.getData());
    const auto frames = data.getSize() / sizeof (float) / (size_t) channels;
    std::vector<std::vector<float>> decoded ((size_t) channels, std::vector<float> (frames));

    // The raw samples are interleaved: in stereo, frame 2 of channel 1 is value 2 * 2 + 1 = 5.
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < (size_t) channels; ++c)
            decoded[c][i] = values[i * (size_t) channels + c];

    return decoded;
}

juce::Colour pixel (const juce::Image& image, juce::Point<int> p)
{
    // JUCE returns transparent black for a point outside the image, which looks the same as an
    // unpainted pixel.
    return image.getPixelAt (p.x, p.y);
}
} // namespace vantric::test
