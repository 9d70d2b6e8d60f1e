#include "HostLibraryState.h"

#include <cstdlib>

namespace sonaplex::host
{
namespace
{
    juce::File dataFolder()
    {
        const auto* xdg = std::getenv ("XDG_DATA_HOME");
        const juce::String data (xdg != nullptr ? xdg : "");
        return data.isNotEmpty() && juce::File::isAbsolutePath (data) ? juce::File (data)
                                                                      : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    }

    juce::XmlElement* childNamed (juce::XmlElement& parent, const juce::String& tag)
    {
        if (auto* child = parent.getChildByName (tag))
            return child;

        return parent.createNewChildElement (tag);
    }

    // The plug-in's state is JUCE's binary XML of its store; each voice reads its library from
    // other/customPresetData/libraryDataTree<voice>, property pLIBRARY_PATH. Bytes after the XML
    // (JUCE's VST3 wrapper appends its own private data) are kept as they were.
    bool putLibraryIntoChunk (juce::MemoryBlock& chunk, const juce::File& library)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return false;

        auto* customData = childNamed (*childNamed (*xml, "other"), "customPresetData");

        for (int voice = 0; voice < 4; ++voice)
            childNamed (*customData, "libraryDataTree" + juce::String (voice))->setAttribute ("pLIBRARY_PATH", library.getFullPathName());

        // JUCE's binary XML: a magic number, the text's length, the text and its terminating zero.
        const auto xmlBytes = (size_t) 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);

        if (chunk.getSize() > xmlBytes)
            edited.append (static_cast<const char*> (chunk.getData()) + xmlBytes, chunk.getSize() - xmlBytes);

        chunk = std::move (edited);
        return true;
    }

    // An LV2 host keeps the session as text: the plug-in's chunk is the value of its StateString,
    // in JUCE's own base64 ("size.text").
    bool putLibraryIntoLv2Text (juce::MemoryBlock& state, const juce::File& library)
    {
        const auto text = state.toString();
        const auto key = text.indexOf (":StateString> \"");
        if (key < 0)
            return false;

        const auto start = key + (int) juce::String (":StateString> \"").length();
        const auto end = text.indexOfChar (start, '"');
        juce::MemoryBlock chunk;
        if (end < 0 || !chunk.fromBase64Encoding (text.substring (start, end)) || !putLibraryIntoChunk (chunk, library))
            return false;

        const auto edited = text.substring (0, start) + chunk.toBase64Encoding() + text.substring (end);
        state.replaceAll (edited.toRawUTF8(), edited.getNumBytesAsUTF8());
        return true;
    }
} // namespace

juce::File librariesRoot()
{
    return dataFolder().getChildFile ("Vantric/Sonaplex/Library/Sonaplex Libraries");
}

juce::File resolveLibrary (const juce::String& nameOrFolder)
{
    if (nameOrFolder.containsChar ('/'))
        return juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFolder);

    return librariesRoot().getChildFile (nameOrFolder);
}

bool putLibraryIntoState (juce::MemoryBlock& state, const juce::File& library)
{
    if (putLibraryIntoLv2Text (state, library))
        return true;

    // JUCE's VST3 hosting wraps the component's state, base64-encoded, in XML of its own.
    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState") ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return putLibraryIntoChunk (state, library);

    juce::MemoryBlock chunk;
    if (!chunk.fromBase64Encoding (component->getAllSubText()) || !putLibraryIntoChunk (chunk, library))
        return false;

    component->deleteAllTextElements();
    component->addTextElement (chunk.toBase64Encoding());
    state.reset();
    juce::AudioProcessor::copyXmlToBinary (*wrapper, state);
    return true;
}

juce::File errorLogFile()
{
    return dataFolder().getChildFile ("Vantric/TessivPlayer/Logs/TA_ErrorLog.log");
}

juce::StringArray errorLogLines()
{
    juce::StringArray lines, errors;
    errorLogFile().readLines (lines);
    for (const auto& line : lines)
        if (line.startsWith ("ERROR") || line.startsWith ("SERIOUS"))
            errors.add (line);
    return errors;
}
} // namespace sonaplex::host
