// Preset files and A/B alternates of a configuration target.
#include "ConfigurationTarget.h"

#include <vesk_core/serialisation/StrictXmlReader.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/store/Store.h>

namespace vesk
{
namespace
{
    // Tag of the child node that records which plug-in wrote a preset. It is bookkeeping in the
    // text only: addIdent puts it in when text is made, and removeIdent takes it out before the
    // state is decoded.
    const juce::Identifier identType ("__ident");

    // Presets are read by the strict reader: JUCE's parser recurses once per element level and
    // never returns on some broken text, so it only sees the plain element tree we write.
    constexpr int maximumPresetDepth = 200;

    // Turns the strict reader's finding into the sentence shown for a failed preset. Problems with
    // a fixed wording get their own case; the rest fall to the default, which quotes the reader's
    // own description.
    juce::String describePresetProblem (const StrictXmlReader::Finding& finding)
    {
        using Problem = StrictXmlReader::Problem;
        const auto at = " at byte " + juce::String ((juce::int64) finding.offset);

        switch (finding.problem)
        {
            case Problem::empty:
                return "The preset file is empty.";
            case Problem::tooLarge:
                return "The file is too large to be a preset.";
            case Problem::binary:
                return "The file holds binary data, not text.";
            case Problem::notUtf8:
                return "The file is not UTF-8 text.";
            case Problem::documentType:
                return "The preset file holds a document type declaration and was not loaded.";
            case Problem::processingInstruction:
                return "The preset file is not well-formed XML (a processing instruction after the declaration" + at + ").";
            case Problem::tooDeep:
                return "The preset file is nested too deeply and was not loaded.";
            case Problem::unsupportedMarkup:
                return "The preset file holds " + finding.what + at + ", which presets never contain, and was not loaded.";
            default:
                // Offset 0 is taken as having no position, so the byte is named only above it:
                // offset 17 adds " at byte 17" inside the brackets, offset 0 adds nothing.
                return "The preset file is not well-formed XML (" + finding.what + (finding.offset > 0 ? at : juce::String()) + ").";
        }
    }

    // The type of the path's last element is the root tag a preset must have. An empty path gives
    // a null Identifier, which parsePresetText takes as "accept any root".
    juce::Identifier getStateNodeType (const ValueTreePath& path)
    {
        const auto& elements = path.getElements();
        return elements.empty() ? juce::Identifier() : elements.back().type;
    }
} // namespace

// Captures the plug-in's state, names it, and writes it as text. The name goes into the tree
// before the text is made, so the file carries it; the live state gets the same name only once the
// write has succeeded.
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
    nameState (tree, file, presetName, false);

    const auto result = file->write (createPresetText (tree));

    // Leaving here on a failed write keeps the current preset and the live state's name as they
    // were, and no listener is called.
    if (result.failed())
        return result;

    setCurrentPreset (entry->withExtension (fileKind));
    callListenersInReverse();
    nameLiveState (file, presetName);
    return result;
}

// Reads the file on the calling thread, then hands the text to applyPresetText. A read error is
// passed on unchanged, so callers can tell its message from a parse error.
juce::Result ConfigurationTarget::loadPreset (LibraryFile::Ptr file)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (file == nullptr)
        return juce::Result::fail ("No preset(s)");

    juce::String text;
    const auto readResult = file->read (text);

    if (readResult.failed())
        return readResult;

    return applyPresetText (file, text);
}

// Needs a non-null file, since it is dereferenced without a check. The text is parsed into a local
// tree first, so a broken preset returns before the plug-in, the current preset or
// stateReplacements is touched.
juce::Result ConfigurationTarget::applyPresetText (const LibraryFile::Ptr& file, const juce::String& text)
{
    juce::ValueTree tree;
    const auto parseResult = parsePresetText (text, tree);

    if (parseResult.failed())
        return parseResult;

    nameState (tree, file, file->getDisplayName(), true);
    setDataInPlugin (tree);
    setCurrentPreset (file);
    ++stateReplacements;
    return juce::Result::ok();
}

// Counterpart of parsePresetText, used for both preset files and alternates. The ident is added
// after encoding, just as parsing removes it before decoding. The result is empty when no XML can
// be made from the tree.
juce::String ConfigurationTarget::createPresetText (const juce::ValueTree& tree) const
{
    auto encoded = serializeValueTree (tree);
    addIdent (encoded);

    if (const auto xml = encoded.createXml())
        return xml->toString();

    return {};
}

// Checks text using only its arguments, without applying anything. An empty expectedType accepts
// any root. It stops at the root tag and decodes nothing, so text that passes here can still fail
// in parsePresetText.
juce::Result ConfigurationTarget::checkPresetText (const juce::String& text, const juce::String& expectedType)
{
    // The size limit is the one LibraryDiskFile sets for reads, and parsePresetText uses the same
    // pair. Change both calls together, or a preset could pass one and fail the other.
    const auto read = StrictXmlReader::parseText (text, {(std::size_t) LibraryDiskFile::maxReadBytes, maximumPresetDepth});

    if (!read.wasOk())
        return juce::Result::fail (describePresetProblem (read.finding));

    if (expectedType.isNotEmpty() && read.element->getTagName() != expectedType)
        return juce::Result::fail ("The file is not a preset of this plug-in: its root element is \"" + read.element->getTagName() + "\", not \"" + expectedType + "\".");

    return juce::Result::ok();
}

// Writes to tree only at the very end, so on failure the caller's tree is unchanged. A wrong root
// tag is refused, while a wrong type tag in the ident is only reported and loading goes on.
juce::Result ConfigurationTarget::parsePresetText (const juce::String& text, juce::ValueTree& tree) const
{
    const auto read = StrictXmlReader::parseText (text, {(std::size_t) LibraryDiskFile::maxReadBytes, maximumPresetDepth});

    if (!read.wasOk())
        return juce::Result::fail (describePresetProblem (read.finding));

    const auto& xml = read.element;
    const auto expectedType = getStateNodeType (getStatePath());

    if (expectedType.isValid() && xml->getTagName() != expectedType.toString())
        return juce::Result::fail ("The file is not a preset of this plug-in: its root element is \"" + xml->getTagName() + "\", not \"" + expectedType.toString() + "\".");

    auto parsed = juce::ValueTree::fromXml (*xml);

    if (!parsed.isValid())
        return juce::Result::fail ("The preset file could not be read.");

    if (!isRightKindOfPreset (parsed))
        reportError (2, "484", __FILE__, "File does not appear to be the right kind of preset.  Will try and load anyway.");

    // Must come after the type tag check above, which reads the ident, and before decoding, so
    // that the ident does not end up in the plug-in's state.
    removeIdent (parsed);

    if (!deserializeValueTree (parsed))
        return juce::Result::fail ("Could not decode data (deserializeValueTree).");

    tree = parsed;
    return juce::Result::ok();
}

// Without an ident child the lookup gives an invalid tree whose property reads as empty text, so
// this returns false unless typeTag is empty too.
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
    // Looks the child up afresh after each removal, because there may be several. With two idents
    // the body runs twice and the third lookup, being invalid, ends the loop.
    for (auto ident = tree.getChildWithName (identType); ident.isValid(); ident = tree.getChildWithName (identType))
        tree.removeChild (ident, nullptr);
}

// Alternates are kept per instance: instance tag "x" and name "A" give "/alternate/x/A". Without a
// store the path starts from an invalid tree.
ValueTreePath ConfigurationTarget::getAlternatePath (const juce::String& alternateName)
{
    return ValueTreePath (store != nullptr ? store->getRoot() : juce::ValueTree(), "/alternate/" + instanceTag + "/" + alternateName);
}

juce::ValueTree ConfigurationTarget::getAlternateNode (const juce::String& alternateName)
{
    return getAlternatePath (alternateName).findOrCreate (false);
}

// Parent of this instance's alternates. It also holds the current alternate's name as a property,
// beside the alternate nodes themselves.
juce::ValueTree ConfigurationTarget::getTargetAlternateNode()
{
    return ValueTreePath (store != nullptr ? store->getRoot() : juce::ValueTree(), "/alternate/" + instanceTag).findOrCreate (false);
}

void ConfigurationTarget::storeAlternate (const juce::String& alternateName)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto node = getAlternateNode (alternateName);
    juce::ValueTree tree;

    // A failed capture returns before the node is written, so an earlier snapshot under this name
    // is kept.
    if (getDataFromPlugin (tree).failed())
    {
        reportError (2, "144", __FILE__, "Unexpected.");
        return;
    }

    node.setProperty ("data", createPresetText (tree), nullptr);
}

// The snapshot goes through the same checks as a preset file. The current name changes even when
// nothing was applied, so choosing an alternate that was never stored keeps the live state and
// only moves the selection.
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
    // The property decides, not the node: getAlternateNode goes through findOrCreate, so having a
    // node does not mean a snapshot was stored.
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
