/*
 * Walks a tree of objects depth first, building slash-joined name paths on the way down, and
 * writes an object's declared attribute defaults through its bindings.
 */
#include "DefinitionWalk.h"

#include <vesk_plugin/ui/UiDefinition.h>

namespace vesk
{
namespace
{
    void visit (const juce::ValueTree& node, const juce::String& parentPath, const ObjectVisitor& preVisit, const ObjectVisitor& postVisit)
    {
        const auto name = node.getProperty ("name").toString();
        const auto path = parentPath.isEmpty() ? name : parentPath + "/" + name;

        if (preVisit)
            preVisit (path, node);

        // A leaf has no "children" node: the lookup then gives an invalid tree, whose loop runs
        // zero times.
        for (const auto& child : node.getChildWithName ("children"))
            visit (child, path, preVisit, postVisit);

        if (postVisit)
            postVisit (path, node);
    }
} // namespace

void walkObjects (const juce::ValueTree& root, const ObjectVisitor& preVisit, const ObjectVisitor& postVisit)
{
    // Root itself is not visited, so paths start with the names of its children.
    for (const auto& child : root)
        visit (child, {}, preVisit, postVisit);
}

void applyDefaultValues (const juce::ValueTree& object)
{
    UiDefinition definition (object);
    const auto attributes = object.getChildWithName ("attributes");

    for (const auto& attribute : attributes)
        definition.setBoundValue (attribute.getType().toString(), attribute.getProperty ("defaultvalue"));
}
} // namespace vesk
