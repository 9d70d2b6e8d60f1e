/*
 * Turns path text into a list of steps and walks a juce::ValueTree along them. The text is split
 * at slashes outside quotes, then each token becomes an index step, or a type with optional
 * predicate and target property in brackets. Parsing touches no tree; find and findOrCreate walk
 * from the root on each call and share the same test for unresolvable steps and the same child
 * matching. find just reads, while findOrCreate appends what is missing.
 */
#include "ValueTreePath.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace vesk
{
namespace
{
    using Text = std::u32string;

    // The codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, the same
    // set that parseElement trims from a type.
    bool isBlank (char32_t c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13);
    }

    bool isQuote (char32_t c) noexcept
    {
        return c == '\'' || c == '"';
    }

    // Gives one element per code point, so the parser can index and scan backwards cheaply.
    // juce::String holds UTF-8 by default, where reaching an index means walking from the start.
    Text toText (const juce::String& s)
    {
        Text result;
        result.reserve ((size_t) s.length());

        for (auto p = s.getCharPointer(); !p.isEmpty();)
            result.push_back ((char32_t) p.getAndAdvance());

        return result;
    }

    juce::String toString (const Text& t, size_t start, size_t end)
    {
        if (end <= start)
            return {};

        // The cast relies on juce_wchar being 32 bits wide, as char32_t is. The end pointer is
        // exclusive.
        const auto* const begin = reinterpret_cast<const juce::juce_wchar*> (t.data() + start);
        return juce::String (juce::CharPointer_UTF32 (begin), juce::CharPointer_UTF32 (begin + (end - start)));
    }

    // An empty name stays a null identifier: JUCE rejects empty identifiers, and an empty
    // node type or property name can't be written to XML.
    juce::Identifier toIdentifier (const juce::String& s)
    {
        return s.isEmpty() ? juce::Identifier() : juce::Identifier (s);
    }

    // Splits at slashes outside quotes and keeps the quotes in the token for readBrackets. Blank
    // tokens are dropped, so "/a//b" gives "a" and "b", while "p[id='x/y']" stays whole. A quote
    // that is never closed takes the rest of the text into its token, slashes included.
    std::vector<Text> splitTokens (const Text& text)
    {
        std::vector<Text> tokens;
        Text current;
        char32_t openQuote = 0;

        const auto flush = [&]
        {
            bool allBlank = true;

            for (auto c : current)
                allBlank = allBlank && isBlank (c);

            if (!allBlank)
                tokens.push_back (current);

            current.clear();
        };

        for (auto c : text)
        {
            if (openQuote != 0)
            {
                // The quote kind that opened the run has to close it; the other kind is ordinary
                // text inside.
                if (c == openQuote)
                    openQuote = 0;
            }
            else if (isQuote (c))
            {
                openQuote = c;
            }
            else if (c == '/')
            {
                flush();
                continue;
            }

            current.push_back (c);
        }

        flush();
        return tokens;
    }

    // Reads blanks, an optional minus and then digits after the opening brace, and ignores what
    // follows. "{ 12}" gives 12 and "{}" gives 0. "{-1}" gives -1, the value that marks a step
    // without an index.
    int parseIndex (const Text& token)
    {
        size_t i = 1;

        while (i < token.size() && isBlank (token[i]))
            ++i;

        bool negative = false;

        if (i < token.size() && token[i] == '-')
        {
            negative = true;
            ++i;
        }

        long long value = 0;

        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        {
            value = value * 10 + (long long) (token[i] - '0');

            // Capping at 2147483648 after each digit keeps value from overflowing however long the
            // text is. The cap is one above INT_MAX so that a negated value can still reach
            // INT_MIN.
            if (value > (long long) INT_MAX + 1)
                value = (long long) INT_MAX + 1;
        }

        if (negative)
            return (int) std::max ((long long) INT_MIN, -value);

        return (int) std::min ((long long) INT_MAX, value);
    }

    // Reads the brackets of a "type[...][...]" token from its end backwards. Each bracket is
    // a predicate [name=value] / [name='value'] or a target [name]; a bracket that does not
    // follow the grammar ends the reading.
    void readBrackets (const Text& token, ValueTreePath::Element& element)
    {
        auto end = token.size(); // one past the closing bracket being read

        // Brackets are taken from right to left, so of two that set the same field the leftmost is
        // stored last and stays: "t[a][b]" ends with the target a. When a bracket fails, the
        // fields already read are kept.
        while (end >= 2 && token[end - 1] == ']')
        {
            const auto close = end - 1;
            size_t open = 0;

            if (isQuote (token[close - 1]))
            {
                // Quoted predicate: the value runs back to the previous quote of either kind.
                const auto valueEnd = close - 1;
                size_t quote = valueEnd;
                bool foundQuote = false;

                while (quote > 0)
                {
                    --quote;

                    if (isQuote (token[quote]))
                    {
                        foundQuote = true;
                        break;
                    }
                }

                if (!foundQuote)
                    return;

                // The search starts at the opening quote, so an equals sign within the value does
                // not count: [id='a=b'] gives the property id and the value a=b.
                size_t equals = quote;
                bool foundEquals = false;

                while (equals > 0)
                {
                    --equals;

                    if (token[equals] == '=')
                    {
                        foundEquals = true;
                        break;
                    }

                    // Meeting the opening bracket first means that no equals sign precedes the
                    // quote, so this is not a predicate.
                    if (token[equals] == '[')
                        break;
                }

                if (!foundEquals)
                    return;

                open = equals;
                bool foundOpen = false;

                while (open > 0)
                {
                    --open;

                    if (token[open] == '[')
                    {
                        foundOpen = true;
                        break;
                    }
                }

                if (!foundOpen)
                    return;

                element.predicateProperty = toIdentifier (toString (token, open + 1, equals));
                element.predicateValue = toString (token, quote + 1, valueEnd);
            }
            else if (token[close - 1] == '[')
            {
                // "[]": an empty target, which names nothing.
                open = close - 1;
            }
            else
            {
                // The character before the closing bracket always starts the gathered text,
                // even when it is an equals sign (so "name=]" is the target "name=").
                size_t pos = close - 1;
                bool foundEquals = false;
                bool foundOpen = false;

                while (pos > 0)
                {
                    --pos;

                    if (token[pos] == '=')
                    {
                        foundEquals = true;
                        break;
                    }

                    if (token[pos] == '[')
                    {
                        foundOpen = true;
                        break;
                    }
                }

                if (foundEquals)
                {
                    // The scan ran backwards, so the last equals sign divides the bracket: [a=b=c]
                    // is the property "a=b" with the value "c".
                    const auto equals = pos;
                    open = equals;
                    bool openFound = false;

                    while (open > 0)
                    {
                        --open;

                        if (token[open] == '[')
                        {
                            openFound = true;
                            break;
                        }
                    }

                    if (!openFound)
                        return;

                    element.predicateProperty = toIdentifier (toString (token, open + 1, equals));
                    element.predicateValue = toString (token, equals + 1, close);
                }
                else if (foundOpen)
                {
                    open = pos;
                    element.targetProperty = toIdentifier (toString (token, open + 1, close));
                }
                else
                {
                    return;
                }
            }

            // A further bracket must touch this one on its left. In "t[a]" the character there is
            // t, which ends the reading.
            if (open == 0 || token[open - 1] != ']')
                return;

            end = open;
        }
    }

    // Needs a token with at least one character, which splitTokens ensures. Blanks around a type
    // are trimmed when a bracket follows, so "a [x]" names a, but a type without brackets keeps
    // its blanks.
    ValueTreePath::Element parseElement (const Text& token)
    {
        ValueTreePath::Element element;

        if (token.front() == '{')
        {
            element.index = parseIndex (token);
            return element;
        }

        const auto firstBracket = token.find (U'[');

        if (firstBracket != Text::npos)
        {
            element.type = toIdentifier (toString (token, 0, firstBracket).trimCharactersAtStart (" \t\n\v\f\r").trimCharactersAtEnd (" \t\n\v\f\r"));
            readBrackets (token, element);
            return element;
        }

        element.type = toIdentifier (toString (token, 0, token.size()));
        return element;
    }

    // A token such as "[value]" has no type, and getChildPath merges it into the step before.
    // "{-1}" qualifies too, but carries nothing to merge.
    bool isBracketOnly (const ValueTreePath::Element& e) noexcept
    {
        return e.type.isNull() && e.index == -1;
    }

    // Whether the text is exactly what juce::String (number) writes: an optional minus sign and
    // decimal digits without leading zeros.
    bool isDecimalTextOf (juce::int64 number, const juce::String& text) noexcept
    {
        auto p = text.getCharPointer();

        if ((number < 0) != (*p == '-'))
            return false;

        if (number < 0)
            ++p;

        // Subtracting as unsigned also gives the magnitude of the lowest int64, where a signed
        // negation would overflow.
        const auto magnitude = number < 0 ? (juce::uint64) 0 - (juce::uint64) number : (juce::uint64) number;
        juce::uint64 scale = 1;

        // Finds the power of ten of the leading digit: 405 gives 100, and then 4, 0 and 5 are
        // compared in turn. Zero keeps a scale of 1 and so still has one digit to compare.
        while (magnitude / scale >= 10)
            scale *= 10;

        for (; scale > 0; scale /= 10, ++p)
        {
            if (*p != (juce::juce_wchar) ('0' + (int) ((magnitude / scale) % 10)))
                return false;
        }

        return *p == 0;
    }

    // The word must be lower case, as just the text's characters are lowered. A text that ends
    // early fails at its terminator, so the pointer does not run past it.
    bool equalsIgnoringCaseAndBlanks (const juce::String& text, const char* word) noexcept
    {
        auto p = text.getCharPointer();

        while (isBlank ((char32_t) *p))
            ++p;

        for (; *word != 0; ++word, ++p)
        {
            if (juce::CharacterFunctions::toLowerCase (*p) != (juce::juce_wchar) *word)
                return false;
        }

        while (isBlank ((char32_t) *p))
            ++p;

        return *p == 0;
    }

    // JUCE's variant equality of a child's value (left) with the predicate text, but without
    // turning numbers into text: watchers re-resolve their paths on the audio thread, where
    // nothing may allocate.
    bool equalsPredicate (const juce::var& childValue, const juce::var& predicate) noexcept
    {
        if (!predicate.isString())
            return childValue == predicate;

        const auto text = predicate.toString();

        // Integers match by their exact text: 7 matches "7" but not "07" or "7.0".
        if (childValue.isInt() || childValue.isInt64())
            return isDecimalTextOf ((juce::int64) childValue, text);

        // The tolerance is absolute. A child of 0.1 + 0.2 matches "0.3", but from 1.0 upwards
        // neighbouring doubles are at least epsilon apart, so the match has to be exact.
        if (childValue.isDouble())
            return std::abs (text.getDoubleValue() - (double) childValue) < std::numeric_limits<double>::epsilon();

        if (childValue.isBool())
        {
            // Text that is neither a non-zero number nor one of the two words counts as false, so
            // "no" matches a false child.
            const auto textIsTrue = text.getIntValue() != 0 || equalsIgnoringCaseAndBlanks (text, "true")
                                    || equalsIgnoringCaseAndBlanks (text, "yes");
            return textIsTrue == (bool) childValue;
        }

        return childValue == predicate;
    }

    // Returns the first match in child order, so later duplicates are not reached. A child that
    // lacks the property is no match.
    juce::ValueTree findMatchingChild (const juce::ValueTree& node, const ValueTreePath::Element& e)
    {
        for (const auto& child : node)
        {
            if (!child.hasType (e.type))
                continue;

            if (const auto* value = child.getPropertyPointer (e.predicateProperty);
                value != nullptr && equalsPredicate (*value, e.predicateValue))
                return child;
        }

        return {};
    }

    // A step that can never name a node: no type, or a predicate without a property name or
    // with an empty value.
    bool isUnresolvable (const ValueTreePath::Element& e)
    {
        if (e.isIndexStep())
            return false;

        if (e.type.isNull())
            return true;

        return e.hasPredicate() && (e.predicateProperty.isNull() || e.predicateValue.toString().isEmpty());
    }
} // namespace

std::vector<ValueTreePath::Element> ValueTreePath::parseElements (const juce::String& text)
{
    std::vector<Element> result;

    for (const auto& token : splitTokens (toText (text)))
        result.push_back (parseElement (token));

    return result;
}

// The leading slash survives only in the absolute flag: "a/b" and "/a/b" give the same steps. find
// refuses a path without the flag, while findOrCreate does not look at it.
ValueTreePath::ValueTreePath (const juce::ValueTree& rootTree, const juce::String& text)
    : absolute (rootTree.isValid() && text.startsWithChar ('/'))
    , root (rootTree)
    , elements (parseElements (text))
{
}

// An invalid root clears the flag in the result, and giving that result a valid root later does
// not bring it back.
ValueTreePath ValueTreePath::withRoot (const juce::ValueTree& newRoot) const
{
    auto result = *this;
    result.absolute = absolute && newRoot.isValid();
    result.root = newRoot;
    return result;
}

// The steps already in this path go through the merge together with the new ones. Extending
// "/a/b[x]" with "[y]" gives the steps a and b, with the target y in place of x.
ValueTreePath ValueTreePath::getChildPath (const juce::String& relativeText) const
{
    ValueTreePath result;
    result.absolute = absolute;
    result.root = root;

    auto joined = elements;

    for (auto& e : parseElements (relativeText))
        joined.push_back (std::move (e));

    for (auto& e : joined)
    {
        if (!isBracketOnly (e))
        {
            result.elements.push_back (std::move (e));
            continue;
        }

        // A bracket-only step with no step before it has nothing to fold into and is dropped.
        if (result.elements.empty())
            continue;

        auto& previous = result.elements.back();

        if (e.targetProperty.isValid())
            previous.targetProperty = e.targetProperty;

        // Name and value move as a pair, so a new name is not left beside an old value.
        if (e.predicateProperty.isValid())
        {
            previous.predicateProperty = e.predicateProperty;
            previous.predicateValue = e.predicateValue;
        }
    }

    return result;
}

// Copies of a ValueTree share one node, so rebinding the local handle walks down without changing
// root. A path with no steps, such as "/", gives the root itself.
juce::ValueTree ValueTreePath::find() const
{
    if (!absolute)
        return {};

    auto node = root;

    for (const auto& e : elements)
    {
        if (!node.isValid() || isUnresolvable (e))
            return {};

        if (e.isIndexStep())
            node = node.getChild (e.index);
        else if (e.hasPredicate())
            node = findMatchingChild (node, e);
        else
            node = node.getChildWithName (e.type);
    }

    return node;
}

// Nodes are attached as the walk goes, so when a later step cannot resolve, those made for earlier
// steps stay in the tree. The null undo manager keeps these changes out of any undo history.
juce::ValueTree ValueTreePath::findOrCreate (bool addTargetProperty) const
{
    auto node = root;

    for (const auto& e : elements)
    {
        if (isUnresolvable (e))
            return {};

        if (e.isIndexStep())
        {
            // An index names no type to build from, so a missing child is not created; getChild
            // gives an invalid tree when the index is out of range.
            node = node.getChild (e.index);
        }
        else if (e.hasPredicate())
        {
            auto match = findMatchingChild (node, e);

            if (!match.isValid())
            {
                // The predicate is set before the node is attached, so listeners of the
                // parent see a complete node arrive.
                match = juce::ValueTree (e.type);
                match.setProperty (e.predicateProperty, e.predicateValue.toString(), nullptr);

                // Without a valid parent the new node stays detached, and the walk goes on from
                // it.
                if (node.isValid())
                    node.appendChild (match, nullptr);
            }

            node = match;
        }
        else
        {
            if (!node.isValid())
                return {};

            auto child = node.getChildWithName (e.type);

            if (!child.isValid())
            {
                child = juce::ValueTree (e.type);
                node.appendChild (child, nullptr);
            }

            node = child;
        }
    }

    const auto target = getTargetProperty();

    // The hasProperty test keeps an existing value from being overwritten with void.
    if (addTargetProperty && node.isValid() && target.isValid() && !node.hasProperty (target))
        node.setProperty (target, juce::var(), nullptr);

    return node;
}

// Targets on earlier steps do not count: "a[x]/b" has none.
juce::Identifier ValueTreePath::getTargetProperty() const
{
    return elements.empty() ? juce::Identifier() : elements.back().targetProperty;
}
} // namespace vesk
