// Crash mode: a host that dies of a signal (SIGSEGV or SIGABRT raised in it) right after the
// plug-in has queued a record for its error log: an instance is made and handed its own state
// with the plug-in's chunk in it replaced by bytes that are no state, which the plug-in refuses
// with an error record on the calling thread, and the signal comes as soon as that call returns. The log's writer may not have written the record yet (a
// test holds the log's lock so that it cannot); the plug-in's crash handler writes it.
//
//   sonaplex_plugin_host crash VST3|LV2 <bundle> [<plug-in URI>] --signal SIGSEGV|SIGABRT
//
// The host prints "crash: record queued, raising SIGNAL" and dies of the signal; it returns 1 with
// a reason when it could not get there.

#include "HostCrash.h"
#include "HostSupport.h"

#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace sonaplex::host
{
namespace
{
    // The host's state with the plug-in's chunk in it replaced: JUCE's LV2 hosting keeps it as
    // the base64 value of StateString in its text, its VST3 hosting as the base64 text of the
    // IComponent element of its binary XML.
    bool replacePluginChunk (juce::MemoryBlock& state, const juce::MemoryBlock& chunk)
    {
        const auto text = state.toString();
        const juce::String key (":StateString> \"");
        if (const auto at = text.indexOf (key); at >= 0)
        {
            const auto start = at + key.length();
            const auto end = text.indexOfChar (start, '"');
            if (end < 0)
                return false;
            const auto edited = text.substring (0, start) + chunk.toBase64Encoding() + text.substring (end);
            state.replaceAll (edited.toRawUTF8(), edited.getNumBytesAsUTF8());
            return true;
        }

        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState") ? wrapper->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return false;
        component->deleteAllTextElements();
        component->addTextElement (chunk.toBase64Encoding());
        state.reset();
        juce::AudioProcessor::copyXmlToBinary (*wrapper, state);
        return true;
    }
} // namespace

int runCrash (const juce::StringArray& args)
{
    juce::StringArray positional;
    juce::String signalName;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--signal" && i + 1 < args.size())
            signalName = args[++i];
        else
            positional.add (args[i]);
    }

    const auto signal = signalName == "SIGSEGV" ? SIGSEGV : signalName == "SIGABRT" ? SIGABRT
                                                                                    : 0;
    if (!namesPlugin (positional) || signal == 0)
        return fail ("usage: sonaplex_plugin_host crash VST3|LV2 <bundle> [<LV2 URI>] --signal SIGSEGV|SIGABRT");

    // Kept to the end of the process, as the instance is: a crashing host deletes nothing.
    auto* hosted = new HostedPlugin();
    if (const auto opened = openNamedPlugin (positional, *hosted); opened.failed())
        return fail (opened.getErrorMessage());

    juce::String error;
    auto* plugin = load (*hosted->format, hosted->identifier, error).release();
    if (plugin == nullptr)
        return fail ("could not load the plug-in: " + error);

    // A crash on purpose leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit (RLIMIT_CORE, &noCore);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const juce::String notAState ("this is no state of the plug-in's");
    if (!replacePluginChunk (state, juce::MemoryBlock (notAState.toRawUTF8(), notAState.getNumBytesAsUTF8())))
        return fail ("the host's state of the plug-in is none of the forms JUCE's hosting keeps");
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    std::cout << "crash: record queued, raising " << signalName << std::endl;
    ::raise (signal);
    return fail ("the process outlived " + signalName);
}
} // namespace sonaplex::host
