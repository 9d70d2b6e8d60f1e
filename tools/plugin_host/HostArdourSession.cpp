// Ardour session mode: the plug-in's states in a session Ardour saved, edited as a user who chose
// a library on every voice and set the mix fully wet would have saved them, so that a test can
// open the session in Ardour again and hear the voices.
//
//   sonaplex_plugin_host ardour-session <session folder> --state-library NAME|FOLDER
//
// Ardour keeps a VST3's state in the session file, a VST3 preset stream in base64 between
// <chunk> and </chunk>; an LV2's in plugins/<processor id>/state<n>/state.ttl, the plug-in's
// StateString among the state's properties. Fails when the session holds no state to edit.

#include "HostArdourSession.h"
#include "HostLibraryState.h"
#include "HostSupport.h"

#include <iostream>

namespace sonaplex::host
{
namespace
{
    // Every VST3 chunk of the session file; the count of chunks edited, -1 when one could not be.
    int editVst3Chunks (const juce::File& sessionFile, const juce::File& library)
    {
        const auto text = sessionFile.loadFileAsString();
        const juce::String open ("<chunk>"), close ("</chunk>");
        juce::String edited;
        int from = 0, count = 0;

        for (auto start = text.indexOf (open); start >= 0; start = text.indexOf (from, open))
        {
            const auto dataStart = start + open.length();
            const auto end = text.indexOf (dataStart, close);
            if (end < 0)
                return -1;

            juce::MemoryOutputStream decoded;
            if (!juce::Base64::convertFromBase64 (decoded, text.substring (dataStart, end)))
                return -1;

            auto state = decoded.getMemoryBlock();
            if (!putLibraryIntoState (state, library, true))
                return -1;

            edited << text.substring (from, dataStart) << juce::Base64::toBase64 (state.getData(), state.getSize());
            from = end;
            ++count;
        }

        edited << text.substring (from);
        if (count > 0 && !sessionFile.replaceWithText (edited, false, false, nullptr))
            return -1;

        return count;
    }

    int editLv2States (const juce::File& session, const juce::File& library)
    {
        int count = 0;

        for (const auto& file : session.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
        {
            juce::MemoryBlock state;
            if (!file.loadFileAsData (state) || !putLibraryIntoState (state, library, true) || !file.replaceWithData (state.getData(), state.getSize()))
                return -1;

            ++count;
        }

        return count;
    }
} // namespace

int runArdourSession (const juce::StringArray& args)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File session, library;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--state-library" && i + 1 < args.size())
            library = resolveLibrary (args[++i]);
        else if (session == juce::File())
            session = cwd.getChildFile (args[i]);
        else
            return fail ("usage: sonaplex_plugin_host ardour-session <session folder> --state-library NAME|FOLDER");
    }

    if (!session.isDirectory() || library == juce::File())
        return fail ("usage: sonaplex_plugin_host ardour-session <session folder> --state-library NAME|FOLDER");

    int vst3 = 0;
    for (const auto& file : session.findChildFiles (juce::File::findFiles, false, "*.ardour"))
    {
        const auto edited = editVst3Chunks (file, library);
        if (edited < 0)
            return fail ("cannot edit the VST3 states in " + file.getFullPathName());
        vst3 += edited;
    }

    const auto lv2 = editLv2States (session, library);
    if (lv2 < 0)
        return fail ("cannot edit the LV2 states below " + session.getChildFile ("plugins").getFullPathName());

    if (vst3 + lv2 == 0)
        return fail ("the session at " + session.getFullPathName() + " holds no plug-in state");

    std::cout << "session " << session.getFileName() << ": " << vst3 << " VST3 and " << lv2 << " LV2 state(s) name " << library.getFullPathName() << ", fully wet" << std::endl;
    return 0;
}
} // namespace sonaplex::host
