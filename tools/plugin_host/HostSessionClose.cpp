// Session-close mode: a host closes a session of many instances. The instances are made on this
// thread one after another, their messages run a moment (each looks at the user's settings), then
// they are deleted in the order made, and the plug-in's module goes with the host's end. The time
// from the first deletion to the last instance gone is printed, the plug-in's own end within it:
// the plug-in shuts its JUCE down with its last instance.
//
//   sonaplex_plugin_host session-close VST3|LV2 <bundle> [<plug-in URI>] [--instances N]

#include "HostSessionClose.h"
#include "HostSupport.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

namespace sonaplex::host
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int settleMs = 200;

    int closeSession (juce::AudioPluginFormat& format, const juce::String& identifier, int count)
    {
        std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
        juce::String error;

        for (int i = 0; i < count; ++i)
        {
            auto plugin = load (format, identifier, error, rate);
            if (plugin == nullptr)
                return fail ("instance " + juce::String (i + 1) + ": could not load the plug-in: " + error);
            instances.push_back (std::move (plugin));
        }

        std::cout << "made " << count << " instances" << std::endl;
        pumpFor (settleMs);

        const auto start = std::chrono::steady_clock::now();
        instances.clear();
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::cout << "deleted " << count << " instances in " << juce::String (ms, 1) << " ms" << std::endl;
        return 0;
    }
} // namespace

int runSessionClose (const juce::StringArray& args)
{
    juce::StringArray positional;
    int count = 16;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--instances" && i + 1 < args.size())
            count = juce::jlimit (1, 256, args[++i].getIntValue());
        else
            positional.add (args[i]);
    }

    if (!namesPlugin (positional))
        return fail ("usage: sonaplex_plugin_host session-close VST3|LV2 <bundle> [<plug-in URI>] [--instances N]");

    HostedPlugin hosted;
    if (const auto opened = openNamedPlugin (positional, hosted); opened.failed())
        return fail (opened.getErrorMessage());

    return closeSession (*hosted.format, hosted.identifier, count);
}
} // namespace sonaplex::host
