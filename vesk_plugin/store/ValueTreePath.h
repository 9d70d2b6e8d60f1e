#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace vesk
{
/** A parsed store path such as /current/params/7/value[value]: a root tree and a list of steps,
    resolved on demand by finding only, or by finding and creating what is missing.

    Copied freely; keeps its root alive. Never fails to parse: text outside the grammar gives
    literal steps. Steps that name no node type (an empty type, or a predicate without a
    property name) never resolve and never create anything.
*/
class ValueTreePath
{
public:
    /** One step of a path. */
    struct Element
    {
        /** True when the step carries a predicate (its value is then a string, maybe empty). */
        bool hasPredicate() const noexcept { return !predicateValue.isVoid(); }

        /** True for a {n} step. */
        bool isIndexStep() const noexcept { return index != -1; }

        juce::Identifier type;
        int index = -1;
        juce::Identifier predicateProperty;
        juce::Identifier targetProperty;
        juce::var predicateValue;
    };

    /** An empty, non-absolute path without a root. */
    ValueTreePath() = default;

    /** Parses the text against the root. */
    ValueTreePath (const juce::ValueTree& root, const juce::String& text);

    /** This path extended by a relative text; bracket-only steps fold into the step before. */
    ValueTreePath getChildPath (const juce::String& relativeText) const;

    /** The same steps resolved from another root (absolute when this path is and the root is
        valid). */
    ValueTreePath withRoot (const juce::ValueTree& newRoot) const;

    /** The node the path names, or an invalid tree; never changes the tree. */
    juce::ValueTree find() const;

    /** The node, creating missing nodes on the way (and, when asked, the target property
        with a void value); invalid when the path can't be resolved even so. */
    juce::ValueTree findOrCreate (bool addTargetProperty = true) const;

    /** The target property of the last step, or a null identifier. */
    juce::Identifier getTargetProperty() const;

    /** True when the root was valid and the text began with "/". */
    bool isAbsolute() const noexcept { return absolute; }

    /** The tree the path resolves from. */
    const juce::ValueTree& getRoot() const noexcept { return root; }

    /** The parsed steps, in text order. */
    const std::vector<Element>& getElements() const noexcept { return elements; }

    /** The steps parsed from a text, without merging (what the constructor stores). */
    static std::vector<Element> parseElements (const juce::String& text);

private:
    bool absolute = false;
    juce::ValueTree root;
    std::vector<Element> elements;
};
} // namespace vesk
