// Loads one plug-in binary the way a host does, runs audio through it and
// round-trips its state. Exits non-zero with a reason on the first failure.
//
//   sonaplex_plugin_host VST3 <path to .vst3 bundle> [--params N]
//   sonaplex_plugin_host LV2 <path to .lv2 bundle> <plug-in URI> [--params N]

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>

namespace
{
int fail (const juce::String& why)
{
    std::cerr << "FAIL: " << why << std::endl;
    return 1;
}

// JUCE's LV2 hosting only scans ~/.lv2 and the system folders, so the bundle
// under test is copied into the (temporary) home first.
juce::Result installLv2Bundle (const juce::File& bundle)
{
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                            .getChildFile (".lv2")
                            .getChildFile (bundle.getFileName());
    if (target == bundle)
        return juce::Result::ok();

    target.deleteRecursively();
    if (! target.createDirectory() || ! bundle.copyDirectoryTo (target))
        return juce::Result::fail ("cannot copy the LV2 bundle to " + target.getFullPathName());

    return juce::Result::ok();
}

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format,
                                                 const juce::String& identifier,
                                                 juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, identifier);
    if (types.isEmpty())
    {
        error = "no plug-in found in " + identifier;
        return nullptr;
    }

    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

int runChecks (juce::AudioPluginInstance& plugin, int expectedParams)
{
    std::cout << "name: " << plugin.getName() << "\n"
              << "inputs: " << plugin.getTotalNumInputChannels()
              << " outputs: " << plugin.getTotalNumOutputChannels() << "\n"
              << "parameters: " << plugin.getParameters().size() << std::endl;

    if (plugin.getName() != "Sonaplex Pro")
        return fail ("unexpected plug-in name " + plugin.getName());

    if (plugin.getTotalNumInputChannels() != 2 || plugin.getTotalNumOutputChannels() != 2)
        return fail ("expected a stereo input and a stereo output");

    if (expectedParams >= 0 && plugin.getParameters().size() < expectedParams)
        return fail ("expected " + juce::String (expectedParams) + " parameters");

    constexpr int blockSize = 512;
    plugin.setRateAndBufferSizeDetails (48000.0, blockSize);
    plugin.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = (float) (0.25 * std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, sample);
        }

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return fail ("non-finite output sample");
    }

    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock restored;
    plugin.getStateInformation (restored);
    if (restored != state)
        return fail ("state did not survive a save and restore");

    plugin.releaseResources();
    std::cout << "PASS" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    int expectedParams = -1;
    if (const auto at = args.indexOf ("--params"); at >= 0 && at + 1 < args.size())
    {
        expectedParams = args[at + 1].getIntValue();
        args.removeRange (at, 2);
    }

    if (args.size() < 2)
        return fail ("usage: sonaplex_plugin_host VST3|LV2 <bundle> [<LV2 URI>] [--params N]");

    const auto kind = args[0];
    // getChildFile resolves the "../.." that build paths carry.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    if (! bundle.isDirectory())
        return fail ("no bundle at " + bundle.getFullPathName());

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> plugin;

    if (kind == "VST3")
    {
        juce::VST3PluginFormat format;
        plugin = load (format, bundle.getFullPathName(), error);
    }
    else if (kind == "LV2")
    {
        if (args.size() < 3)
            return fail ("LV2 needs the plug-in URI");

        if (const auto installed = installLv2Bundle (bundle); installed.failed())
            return fail (installed.getErrorMessage());

        juce::LV2PluginFormat format;
        plugin = load (format, args[2], error);
    }
    else
    {
        return fail ("unknown format " + kind);
    }

    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    const auto result = runChecks (*plugin, expectedParams);
    plugin.reset();
    return result;
}
