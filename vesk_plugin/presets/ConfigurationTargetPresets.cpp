// Preset files and A/B alternates of a configuration target.
#include "ConfigurationTarget.h"

#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/store/Store.h>

namespace vesk
{
namespace
{
    const juce::Identifier identType ("__ident");

    // JUCE's parser recurses once per element level and accepts some unfinished documents (an
    // unclosed root element reads as complete). Before parsing, check that every element is
    // closed and that nesting stays within a bound, outside comments, CDATA and quoted values.
    constexpr int maxPresetNesting = 200;

    enum class Structure
    {
        balanced,
        unbalanced,
        tooDeep
    };

    Structure checkStructure (const juce::String& text)
    {
        int depth = 0, closedElements = 0;
        auto p = text.getCharPointer();

        const auto skipPast = [&p] (const char* terminator)
        {
            const auto found = p.indexOf (juce::CharPointer_UTF8 (terminator));

            if (found < 0)
                return false;

            p += found + (int) std::strlen (terminator);
            return true;
        };

        while (!p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            {
                if (!skipPast ("-->"))
                    return Structure::unbalanced;
            }
            else if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            {
                if (!skipPast ("]]>"))
                    return Structure::unbalanced;
            }
            else if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
            {
                // Only the declaration, before everything else: JUCE's parser loops forever on
                // some processing instructions inside elements.
                if (text.substring (0, (int) (p.getAddress() - text.toRawUTF8())).trim().isNotEmpty())
                    return Structure::unbalanced;

                p += 2;

                if (!skipPast ("?>"))
                    return Structure::unbalanced;
            }
            else
            {
                ++p;
                const auto closing = *p == '/';
                juce::juce_wchar quote = 0, previous = 0;

                for (;; ++p)
                {
                    if (p.isEmpty())
                        return Structure::unbalanced;

                    const auto c = *p;

                    if (quote != 0)
                    {
                        if (c == quote)
                            quote = 0;
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                    }
                    else if (c == '>')
                    {
                        break;
                    }

                    previous = c;
                }

                ++p;

                if (closing)
                {
                    if (--depth < 0)
                        return Structure::unbalanced;

                    ++closedElements;
                }
                else if (previous == '/')
                {
                    ++closedElements;
                }
                else if (++depth > maxPresetNesting)
                {
                    return Structure::tooDeep;
                }
            }
        }

        return depth == 0 && closedElements > 0 ? Structure::balanced : Structure::unbalanced;
    }

    juce::Identifier getStateNodeType (const ValueTreePath& path)
    {
        const auto& elements = path.getElements();
        return elements.empty() ? juce::Identifier() : elements.back().type;
    }
} // namespace

juce::Result ConfigurationTarget::savePreset (LibraryFile::Ptr entry)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (entry == nullptr)
        return juce::Result::fail ("The preset has no valid name.");

    juce::ValueTree tree;

    if (getDataFromPlugin (tree).failed())
        return juce::Result::fail ("getDataFromPlugin()");

    // Named after the file entry, so a full stop inside the name survives.
    const auto file = entry->withExtension (fileKind);
    const auto presetName = file->getDisplayName();
    PresetMetadata (tree).setName (presetName);

    const auto result = file->write (createPresetText (tree));

    if (result.failed())
        return result;

    setCurrentPreset (entry->withExtension (fileKind));
    callListenersInReverse();
    getMetadata().setName (presetName);
    return result;
}

juce::Result ConfigurationTarget::loadPreset (LibraryFile::Ptr file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file == nullptr)
        return juce::Result::fail ("No preset(s)");

    juce::String text;
    const auto readResult = file->read (text);

    if (readResult.failed())
        return readResult;

    juce::ValueTree tree;
    const auto parseResult = parsePresetText (text, tree);

    if (parseResult.failed())
        return parseResult;

    PresetMetadata (tree).setName (file->getDisplayName());
    setDataInPlugin (tree);
    setCurrentPreset (file);
    return juce::Result::ok();
}

juce::String ConfigurationTarget::createPresetText (const juce::ValueTree& tree) const
{
    auto encoded = serializeValueTree (tree);
    addIdent (encoded);

    if (const auto xml = encoded.createXml())
        return xml->toString();

    return {};
}

juce::Result ConfigurationTarget::parsePresetText (const juce::String& text, juce::ValueTree& tree) const
{
    if (text.trim().isEmpty())
        return juce::Result::fail ("The preset file is empty.");

    // Presets never carry a document type; one could only serve entity tricks.
    if (text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY"))
        return juce::Result::fail ("The preset file holds a document type declaration and was not loaded.");

    // JUCE's parser loops forever on some processing instructions after a malformed attribute,
    // quoted or not; JUCE never writes one after the declaration.
    const auto instruction = text.indexOf ("<?");

    if (instruction >= 0 && (text.substring (0, instruction).trim().isNotEmpty() || text.indexOf (instruction + 2, "<?") >= 0))
        return juce::Result::fail ("The preset file is not well-formed XML (a processing instruction after the declaration).");

    const auto structure = checkStructure (text);

    if (structure == Structure::tooDeep)
        return juce::Result::fail ("The preset file is nested too deeply and was not loaded.");

    if (structure == Structure::unbalanced)
        return juce::Result::fail ("The preset file is not well-formed XML (it is incomplete or has unmatched tags).");

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    const auto parseError = document.getLastParseError();

    if (xml == nullptr || parseError.isNotEmpty())
        return juce::Result::fail ("The preset file is not well-formed XML (" + (parseError.isNotEmpty() ? parseError : juce::String ("no root element")) + ").");

    const auto expectedType = getStateNodeType (getStatePath());

    if (expectedType.isValid() && xml->getTagName() != expectedType.toString())
        return juce::Result::fail ("The file is not a preset of this plug-in: its root element is \"" + xml->getTagName() + "\", not \"" + expectedType.toString() + "\".");

    auto parsed = juce::ValueTree::fromXml (*xml);

    if (!parsed.isValid())
        return juce::Result::fail ("The preset file could not be read.");

    if (!isRightKindOfPreset (parsed))
        reportError (2, "484", __FILE__, "File does not appear to be the right kind of preset.  Will try and load anyway.");

    removeIdent (parsed);

    if (!deserializeValueTree (parsed))
        return juce::Result::fail ("Could not decode data (deserializeValueTree).");

    tree = parsed;
    return juce::Result::ok();
}

bool ConfigurationTarget::isRightKindOfPreset (const juce::ValueTree& tree) const
{
    return tree.getChildWithName (identType).getProperty ("type_tag").toString() == typeTag;
}

void ConfigurationTarget::addIdent (juce::ValueTree& tree) const
{
    // Always last, whatever the state held before.
    removeIdent (tree);
    juce::ValueTree ident (identType);
    ident.setProperty ("type_tag", typeTag, nullptr);
    ident.setProperty ("instance_tag", instanceTag, nullptr);
    ident.setProperty ("plugin_name", pluginName, nullptr);
    tree.appendChild (ident, nullptr);
}

void ConfigurationTarget::removeIdent (juce::ValueTree& tree) const
{
    for (auto ident = tree.getChildWithName (identType); ident.isValid(); ident = tree.getChildWithName (identType))
        tree.removeChild (ident, nullptr);
}

ValueTreePath ConfigurationTarget::getAlternatePath (const juce::String& alternateName)
{
    return ValueTreePath (store != nullptr ? store->getRoot() : juce::ValueTree(), "/alternate/" + instanceTag + "/" + alternateName);
}

juce::ValueTree ConfigurationTarget::getAlternateNode (const juce::String& alternateName)
{
    return getAlternatePath (alternateName).findOrCreate (false);
}

juce::ValueTree ConfigurationTarget::getTargetAlternateNode()
{
    return ValueTreePath (store != nullptr ? store->getRoot() : juce::ValueTree(), "/alternate/" + instanceTag).findOrCreate (false);
}

void ConfigurationTarget::storeAlternate (const juce::String& alternateName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto node = getAlternateNode (alternateName);
    juce::ValueTree tree;

    if (getDataFromPlugin (tree).failed())
    {
        reportError (2, "144", __FILE__, "Unexpected.");
        return;
    }

    node.setProperty ("data", createPresetText (tree), nullptr);
}

void ConfigurationTarget::recallAlternate (const juce::String& alternateName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto text = getAlternateNode (alternateName).getProperty ("data").toString();
    juce::ValueTree tree;

    // An empty or broken snapshot applies nothing: the live state must never be wiped.
    if (text.isNotEmpty() && parsePresetText (text, tree).wasOk())
        setDataInPlugin (tree);

    setCurrentAlternateName (alternateName);
}

bool ConfigurationTarget::hasAlternate (const juce::String& alternateName)
{
    return getAlternateNode (alternateName).hasProperty ("data");
}

void ConfigurationTarget::setCurrentAlternateName (const juce::String& alternateName)
{
    getTargetAlternateNode().setProperty ("__current_alternate_name", alternateName, nullptr);
}

juce::String ConfigurationTarget::getCurrentAlternateName()
{
    return getTargetAlternateNode().getProperty ("__current_alternate_name").toString();
}
} // namespace vesk
