// Feeds arbitrary texts to the store-path parser and resolves them both ways against a small
// tree; any crash, sanitizer report or empty node type left in the tree is a failure.
#include <vesk_plugin/store/ValueTreePath.h>

#include <cstdint>
#include <cstdlib>

namespace
{
juce::ValueTree makeTree()
{
    juce::ValueTree root ("store");
    juce::ValueTree current ("current");
    root.appendChild (current, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree voice ("voice");
        voice.setProperty ("index", i, nullptr);
        voice.setProperty ("name", "v" + juce::String (i), nullptr);
        current.appendChild (voice, nullptr);
    }

    return root;
}

void checkNoEmptyTypes (const juce::ValueTree& node)
{
    if (node.getType().isNull() || node.getType().toString().isEmpty())
        std::abort();

    for (int i = 0; i < node.getNumProperties(); ++i)
        if (node.getPropertyName (i).toString().isEmpty())
            std::abort();

    for (const auto& child : node)
        checkNoEmptyTypes (child);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* const chars = reinterpret_cast<const char*> (data);
    const auto text = juce::CharPointer_UTF8::isValidString (chars, (int) size)
                          ? juce::String::fromUTF8 (chars, (int) size)
                          : juce::String::createStringFromData (data, (int) size);

    auto root = makeTree();
    const vesk::ValueTreePath path (root, text);
    (void) path.find();
    (void) path.findOrCreate();
    (void) path.findOrCreate (false);

    // The second half of the text as a relative extension.
    const auto child = path.getChildPath (text.substring (text.length() / 2));
    (void) child.find();
    (void) child.findOrCreate();

    // Paths from an invalid root may create parentless nodes only.
    (void) vesk::ValueTreePath (juce::ValueTree(), text).findOrCreate();

    checkNoEmptyTypes (root);
    return 0;
}
