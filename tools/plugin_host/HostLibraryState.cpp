#include "HostLibraryState.h"

#include "HostSupport.h"

#include <cstdlib>
#include <cstring>
#include <string>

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

    // The edits a state gets, in the plug-in's own XML.
    struct StateEdit
    {
        juce::File library;
        bool fullyWet = false;
        int voices = 4;                     // the first this many voices name the library, the others none
        juce::String playStates, positions; // the states of its sounds, when given
        juce::String forget;                // a property taken off every voice's node (the library and the rest left as they are)
    };

    void editXml (juce::XmlElement& xml, const StateEdit& edit)
    {
        auto* customData = childNamed (*childNamed (xml, "other"), "customPresetData");

        if (edit.forget.isNotEmpty())
        {
            for (int voice = 0; voice < 4; ++voice)
                if (auto* node = customData->getChildByName ("libraryDataTree" + juce::String (voice)))
                    node->removeAttribute (edit.forget);
            return;
        }

        for (int voice = 0; voice < 4; ++voice)
        {
            auto* node = childNamed (*customData, "libraryDataTree" + juce::String (voice));
            node->setAttribute ("pLIBRARY_PATH", voice < edit.voices ? edit.library.getFullPathName() : juce::String());
            if (voice < edit.voices && edit.playStates.isNotEmpty())
            {
                node->setAttribute ("pPLAY_SAMPLE_STATE", edit.playStates);
                node->setAttribute ("pSAMPLE_START_AND_END_POS", edit.positions);
                node->setAttribute ("pNUM_SAMPLES_IN_DATABASE", juce::StringArray::fromTokens (edit.playStates, ",", "").size());
                node->setAttribute ("pDATABASE_NAME", edit.library.getFileName());
            }
        }

        // Each slot is params/<index>, with its name in metadata and its real value in value.
        if (auto* params = edit.fullyWet ? xml.getChildByName ("params") : nullptr)
            for (auto* slot : params->getChildIterator())
                if (auto* metadata = slot->getChildByName ("metadata"); metadata != nullptr && metadata->getStringAttribute ("name") == "MasterDryWet")
                    childNamed (*slot, "value")->setAttribute ("value", 1.0);
    }

    // The plug-in's state is JUCE's binary XML of its store; each voice reads its library from
    // other/customPresetData/libraryDataTree<voice>, property pLIBRARY_PATH. Bytes after the XML
    // (JUCE's VST3 wrapper appends its own private data) are kept as they were.
    bool editChunk (juce::MemoryBlock& chunk, const StateEdit& edit)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return false;

        editXml (*xml, edit);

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
    bool editLv2Text (juce::MemoryBlock& state, const StateEdit& edit)
    {
        const auto text = state.toString();
        const auto key = text.indexOf (":StateString> \"");
        if (key < 0)
            return false;

        const auto start = key + (int) juce::String (":StateString> \"").length();
        const auto end = text.indexOfChar (start, '"');
        juce::MemoryBlock chunk;
        if (end < 0 || !chunk.fromBase64Encoding (text.substring (start, end)) || !editChunk (chunk, edit))
            return false;

        const auto edited = text.substring (0, start) + chunk.toBase64Encoding() + text.substring (end);
        state.replaceAll (edited.toRawUTF8(), edited.getNumBytesAsUTF8());
        return true;
    }

    // A VST3 preset stream, as VST3 hosts save a plug-in's state in their sessions: "VST3", a
    // version, the class id in 32 characters and the offset of the chunk list; the list ("List",
    // a count, then an id, an offset and a size for each chunk) ends the stream. The component's
    // chunk ("Comp") is the plug-in's; the others are kept as they are.
    bool editVst3Preset (juce::MemoryBlock& state, const StateEdit& edit)
    {
        constexpr size_t headerBytes = 48, entryBytes = 20;
        const auto* bytes = static_cast<const char*> (state.getData());
        const auto size = state.getSize();
        if (size < headerBytes + 8 || std::memcmp (bytes, "VST3", 4) != 0)
            return false;

        const auto listOffset = (size_t) juce::ByteOrder::littleEndianInt64 (bytes + 40);
        if (listOffset < headerBytes || listOffset > size - 8 || std::memcmp (bytes + listOffset, "List", 4) != 0)
            return false;

        const auto count = (size_t) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
        if (count > (size - listOffset - 8) / entryBytes)
            return false;

        juce::MemoryOutputStream data, list;
        bool edited = false;
        list.write ("List", 4);
        list.writeInt ((int) count);

        for (size_t n = 0; n < count; ++n)
        {
            const auto* entry = bytes + listOffset + 8 + n * entryBytes;
            const auto offset = (size_t) juce::ByteOrder::littleEndianInt64 (entry + 4);
            const auto length = (size_t) juce::ByteOrder::littleEndianInt64 (entry + 12);
            if (offset > size || length > size - offset)
                return false;

            juce::MemoryBlock chunk (bytes + offset, length);
            if (std::memcmp (entry, "Comp", 4) == 0)
            {
                if (!editChunk (chunk, edit))
                    return false;
                edited = true;
            }

            list.write (entry, 4);
            list.writeInt64 ((juce::int64) (headerBytes + data.getDataSize()));
            list.writeInt64 ((juce::int64) chunk.getSize());
            data.write (chunk.getData(), chunk.getSize());
        }

        if (!edited)
            return false;

        juce::MemoryOutputStream preset;
        preset.write (bytes, 40);
        preset.writeInt64 ((juce::int64) (headerBytes + data.getDataSize()));
        preset << data.getMemoryBlock() << list.getMemoryBlock();
        state = preset.getMemoryBlock();
        return true;
    }

    bool editState (juce::MemoryBlock& state, const StateEdit& edit)
    {
        if (editLv2Text (state, edit) || editVst3Preset (state, edit))
            return true;

        // JUCE's VST3 hosting wraps the component's state, base64-encoded, in XML of its own.
        const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        auto* component = wrapper != nullptr && wrapper->hasTagName ("VST3PluginState") ? wrapper->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return editChunk (state, edit);

        juce::MemoryBlock chunk;
        return chunk.fromBase64Encoding (component->getAllSubText()) && editChunk (chunk, edit) && replacePluginChunk (state, chunk);
    }
} // namespace

namespace
{
    // The plug-in's own state, as XML: in an LV2 host's session text, in JUCE's VST3 hosting
    // wrapper, or bare.
    std::unique_ptr<juce::XmlElement> pluginXmlOf (const juce::MemoryBlock& state)
    {
        juce::MemoryBlock chunk;
        const auto text = state.toString();

        if (const auto key = text.indexOf (":StateString> \""); key >= 0)
        {
            const auto start = key + (int) juce::String (":StateString> \"").length();
            chunk.fromBase64Encoding (text.substring (start, text.indexOfChar (start, '"')));
        }
        else if (const auto wrapper = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()); wrapper != nullptr && wrapper->hasTagName ("VST3PluginState"))
        {
            if (auto* component = wrapper->getChildByName ("IComponent"))
                chunk.fromBase64Encoding (component->getAllSubText());
        }
        else
        {
            chunk = state;
        }
        return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    }
} // namespace

std::map<int, double> parameterValuesInState (const juce::MemoryBlock& state)
{
    std::map<int, double> values;
    const auto xml = pluginXmlOf (state);
    auto* params = xml != nullptr ? xml->getChildByName ("params") : nullptr;

    if (params != nullptr)
        for (auto* slot : params->getChildIterator())
            if (auto* value = slot->getChildByName ("value"); value != nullptr && value->hasAttribute ("value"))
                values[slot->getTagName().getIntValue()] = value->getDoubleAttribute ("value");

    return values;
}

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

bool putLibraryIntoState (juce::MemoryBlock& state, const juce::File& library, bool fullyWet, int voices, const juce::String& playStates, const juce::String& positions)
{
    return editState (state, {library, fullyWet, voices, playStates, positions, {}});
}

bool forgetLibraryProperty (juce::MemoryBlock& state, const juce::String& property)
{
    return property.isNotEmpty() && editState (state, {{}, false, 4, {}, {}, property});
}

juce::StringArray libraryNodesInState (const juce::MemoryBlock& state)
{
    juce::StringArray nodes;
    const auto xml = pluginXmlOf (state);
    auto* other = xml != nullptr ? xml->getChildByName ("other") : nullptr;
    auto* customData = other != nullptr ? other->getChildByName ("customPresetData") : nullptr;
    for (int voice = 0; customData != nullptr && voice < 4; ++voice)
        if (auto* node = customData->getChildByName ("libraryDataTree" + juce::String (voice)))
        {
            juce::StringArray properties;
            for (int i = 0; i < node->getNumAttributes(); ++i)
                properties.add (node->getAttributeName (i) + "=" + node->getAttributeValue (i));
            nodes.add (properties.joinIntoString ("\n"));
        }
    return nodes;
}

juce::File errorLogFile()
{
    return dataFolder().getChildFile ("Vantric/TessivPlayer/Logs/TA_ErrorLog.log");
}

juce::String errorLogText()
{
    return errorLogFile().existsAsFile() ? errorLogFile().loadFileAsString() : juce::String();
}

juce::StringArray errorLinesSince (const juce::String& before)
{
    juce::StringArray errors;
    for (const auto& line : recordLinesSince (before))
        if (line.startsWith ("ERROR") || line.startsWith ("SERIOUS"))
            errors.add (line);
    return errors;
}

juce::StringArray recordLinesSince (const juce::String& before)
{
    const auto old = before.toStdString();
    const auto now = errorLogText().toStdString();
    // Trimmed, the log keeps the old text's tail from a line end on (JUCE keeps the end's first
    // character, "\r" of "\r\n").
    auto added = now;
    for (std::string::size_type start = 0; start < old.size(); ++start)
    {
        if (start > 0 && old[start] != '\r' && old[start] != '\n' && old[start - 1] != '\n')
            continue;
        const auto kept = old.size() - start;
        if (now.size() >= kept && now.compare (0, kept, old, start, kept) == 0)
        {
            added = now.substr (kept);
            break;
        }
    }
    juce::StringArray lines, records;
    lines.addLines (juce::String::fromUTF8 (added.data(), static_cast<int> (added.size())));
    for (const auto& line : lines)
        for (const auto* severity : {"INFO - ", "WARNING - ", "ERROR - ", "SERIOUS - "})
            if (line.startsWith (severity))
                records.add (line);
    return records;
}

juce::String errorLinesToldSince (const juce::String& before)
{
    const auto lines = errorLinesSince (before);
    return "; the error log got " + juce::String (lines.size()) + " line(s)" + (lines.isEmpty() ? juce::String() : ":\n" + lines.joinIntoString ("\n"));
}
} // namespace sonaplex::host
