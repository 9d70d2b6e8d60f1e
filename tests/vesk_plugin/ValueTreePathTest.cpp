/*
 * Checks how path text is split into steps and how those steps are walked, or built, in a
 * juce::ValueTree. Parsing tests compare the elements of a path with table rows, where a step has
 * a type name or an index, perhaps with a predicate and a target property. Resolution tests run
 * find and findOrCreate on small in-memory trees and compare the node returned and the number of
 * nodes added. The plain tests after each table cover what a row cannot express, such as node
 * identity, property kinds and invalid roots.
 */
#include <vesk_plugin/store/ValueTreePath.h>

#include <gtest/gtest.h>

namespace
{
using vesk::ValueTreePath;

// One parsed step, written compactly: type, index, predicate property, predicate value
// ("<void>" for none), target property.
struct ExpectedElement
{
    const char* type;
    // -1 marks a step that is not an index step; "{0}" is listed with an empty type and index 0.
    int index;
    const char* predicateProperty;
    const char* predicateValue;
    const char* targetProperty;
};

struct ParseCase
{
    const char* text;
    bool absolute;
    std::vector<ExpectedElement> elements;
};

// Stands for a predicate value that is absent, which differs from an empty one: [name=''] gives a
// predicate with an empty string, while a plain step has a void value.
constexpr const char* none = "<void>";

class PathParsing : public testing::TestWithParam<ParseCase>
{
};

TEST_P (PathParsing, GivesTheListedSteps)
{
    const auto& c = GetParam();
    const ValueTreePath path (juce::ValueTree ("store"), juce::String::fromUTF8 (c.text));

    EXPECT_EQ (path.isAbsolute(), c.absolute);
    // Stops the test on a length mismatch, since the loop below indexes both lists by the expected
    // count.
    ASSERT_EQ (path.getElements().size(), c.elements.size()) << c.text;

    for (size_t i = 0; i < c.elements.size(); ++i)
    {
        const auto& e = path.getElements()[i];
        const auto& x = c.elements[i];
        SCOPED_TRACE (std::string (c.text) + " step " + std::to_string (i));
        EXPECT_EQ (e.type.toString(), juce::String (x.type));
        EXPECT_EQ (e.index, x.index);
        EXPECT_EQ (e.predicateProperty.toString(), juce::String (x.predicateProperty));

        if (juce::String (x.predicateValue) == none)
            EXPECT_TRUE (e.predicateValue.isVoid());
        else
        {
            // toString would also give "2" for a number, so the type is checked apart from the
            // text: [index=2] without quotes must still give a string.
            EXPECT_TRUE (e.predicateValue.isString());
            EXPECT_EQ (e.predicateValue.toString(), juce::String (x.predicateValue));
        }

        EXPECT_EQ (e.targetProperty.toString(), juce::String (x.targetProperty));
    }
}

// The rows fix the lenient side of the grammar. Empty or blank steps vanish, so "//a///b/ /" is
// just a and b. An index takes the leading number and ignores the rest, so "{ -12x" gives -12 and
// "{}" gives 0. Quotes protect slashes and brackets. [name=] has no value and becomes the target
// property "name=". Of two target brackets the first wins, and text after a bracket voids it, as
// in "type[a]x". Outer spaces go in " spaced [v]" but stay after the slash in "/ keep ".
INSTANTIATE_TEST_SUITE_P (
    Grammar,
    PathParsing,
    testing::Values (
        ParseCase{"/current/params/7/value[value]", true, {{"current", -1, "", none, ""}, {"params", -1, "", none, ""}, {"7", -1, "", none, ""}, {"value", -1, "", none, "value"}}},
        ParseCase{"/current/{0}", true, {{"current", -1, "", none, ""}, {"", 0, "", none, ""}}},
        ParseCase{"/a/{ -12x", true, {{"a", -1, "", none, ""}, {"", -12, "", none, ""}}},
        ParseCase{"/a/{}", true, {{"a", -1, "", none, ""}, {"", 0, "", none, ""}}},
        ParseCase{"current/params", false, {{"current", -1, "", none, ""}, {"params", -1, "", none, ""}}},
        ParseCase{"//a///b/ /", true, {{"a", -1, "", none, ""}, {"b", -1, "", none, ""}}},
        ParseCase{"/voices/voice[index=2]", true, {{"voices", -1, "", none, ""}, {"voice", -1, "index", "2", ""}}},
        ParseCase{"/voices/voice[index='2']", true, {{"voices", -1, "", none, ""}, {"voice", -1, "index", "2", ""}}},
        ParseCase{"/voices/voice[index=\"2\"]", true, {{"voices", -1, "", none, ""}, {"voice", -1, "index", "2", ""}}},
        ParseCase{"/a/node[name='x/y']", true, {{"a", -1, "", none, ""}, {"node", -1, "name", "x/y", ""}}},
        ParseCase{"/a/node[name='a=[b]']", true, {{"a", -1, "", none, ""}, {"node", -1, "name", "a=[b]", ""}}},
        ParseCase{"/a/b[name='']", true, {{"a", -1, "", none, ""}, {"b", -1, "name", "", ""}}},
        ParseCase{"/a/b[name=]", true, {{"a", -1, "", none, ""}, {"b", -1, "", none, "name="}}},
        ParseCase{"node[name='x'][value]", false, {{"node", -1, "name", "x", "value"}}},
        ParseCase{"node[value][name='x']", false, {{"node", -1, "name", "x", "value"}}},
        ParseCase{"node[a][b]", false, {{"node", -1, "", none, "a"}}},
        ParseCase{"type[a]x", false, {{"type", -1, "", none, ""}}},
        ParseCase{" spaced [v]", false, {{"spaced", -1, "", none, "v"}}},
        ParseCase{"/ keep ", true, {{" keep ", -1, "", none, ""}}},
        ParseCase{"/a/b/[value]", true, {{"a", -1, "", none, ""}, {"b", -1, "", none, ""}, {"", -1, "", none, "value"}}},
        ParseCase{"/", true, {}},
        ParseCase{"", false, {}},
        ParseCase{"/x[]", true, {{"x", -1, "", none, ""}}},
        ParseCase{"/x['unclosed]", true, {{"x", -1, "", none, "'unclosed"}}}));

TEST (PathParsing, TextWithoutRootIsNotAbsolute)
{
    // A leading slash is not enough: the path also needs a valid root tree to count as absolute.
    EXPECT_FALSE (ValueTreePath (juce::ValueTree(), "/current").isAbsolute());
}

TEST (PathParsing, ChildPathFoldsBracketOnlySteps)
{
    const juce::ValueTree root ("store");
    const ValueTreePath base (root, "/current/params/7/value");

    // A child path that opens with a bracket has no type of its own, so it extends the last step:
    // still four steps, with "value" now the target of the fourth.
    const auto withTarget = base.getChildPath ("[value]");
    ASSERT_EQ (withTarget.getElements().size(), 4u);
    EXPECT_EQ (withTarget.getTargetProperty().toString(), "value");
    EXPECT_TRUE (withTarget.isAbsolute());

    const auto withPredicate = ValueTreePath (root, "/voices/voice").getChildPath ("[index='3']/x");
    ASSERT_EQ (withPredicate.getElements().size(), 3u);
    EXPECT_EQ (withPredicate.getElements()[1].predicateProperty.toString(), "index");
    EXPECT_EQ (withPredicate.getElements()[1].predicateValue.toString(), "3");

    // Nothing to fold into: dropped.
    EXPECT_TRUE (ValueTreePath (root, "").getChildPath ("[value]").getElements().empty());
}

// Resolution: what find and findOrCreate give on a fixed tree, and what findOrCreate adds.
struct ResolveCase
{
    const char* text;
    const char* found;   // the "id" property of the node find returns, "" for invalid
    const char* created; // the "id"-less node type findOrCreate returns, or the "id", "" for invalid
    int nodesAdded;      // nodes findOrCreate adds to the tree
};

class PathResolution : public testing::TestWithParam<ResolveCase>
{
protected:
    // Builds a new tree on each call, as findOrCreate changes the one it works on. The root itself
    // has no id, so a lookup that ends at it reads as an empty string in the table.
    static juce::ValueTree makeTree()
    {
        juce::ValueTree root ("store");
        juce::ValueTree current ("current");
        current.setProperty ("id", "current", nullptr);
        root.appendChild (current, nullptr);

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree voice ("voice");
            voice.setProperty ("id", "voice" + juce::String (i), nullptr);
            // Stored as an int, so [index=2], whose parsed value is a string, matches only if the
            // comparison works across types.
            voice.setProperty ("index", i, nullptr);
            voice.setProperty ("name", i == 1 ? juce::var ("x/y") : juce::var ("v"), nullptr);
            current.appendChild (voice, nullptr);
        }

        return root;
    }

    // Counts the node itself and its whole subtree; makeTree gives 5: store, current and three
    // voices.
    static int countNodes (const juce::ValueTree& t)
    {
        int n = 1;

        for (const auto& c : t)
            n += countNodes (c);

        return n;
    }
};

TEST_P (PathResolution, FindsOrCreatesTheListedNode)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.text);

    auto root = makeTree();
    const ValueTreePath path (root, c.text);

    // find has to run before findOrCreate, which could add the very node that find should miss. An
    // invalid tree returns a void property, whose text is empty, so no validity check is needed.
    EXPECT_EQ (path.find().getProperty ("id").toString(), juce::String (c.found));

    const auto before = countNodes (root);
    const auto made = path.findOrCreate();
    EXPECT_EQ (countNodes (root) - before, c.nodesAdded);

    const auto madeId = made.getProperty ("id").toString();
    // The nodes below the root in makeTree are recognised by id. The root and newly made nodes
    // have none, so their type is used, and an invalid node gives an empty string.
    EXPECT_EQ (madeId.isNotEmpty() ? madeId : (made.isValid() ? made.getType().toString() : juce::String()),
               juce::String (c.created));
}

// A missing type or predicate step can be created but a missing index cannot, so {5} adds nothing
// while voice[index=7] adds one voice. Creation stops at a step that cannot be made and keeps what
// it made before: "/a/b[name='']" adds only a, and "/current/x/[value]" only x.
// "/current/params/7/value[value]" adds three nodes because current is already there. The relative
// "current/params" adds one for the same reason, although find gives nothing for the relative
// "current".
INSTANTIATE_TEST_SUITE_P (
    Grammar,
    PathResolution,
    testing::Values (
        ResolveCase{"/current", "current", "current", 0},
        ResolveCase{"/current/{0}", "voice0", "voice0", 0},
        ResolveCase{"/current/{2}", "voice2", "voice2", 0},
        ResolveCase{"/current/{5}", "", "", 0},
        ResolveCase{"/current/voice[index=2]", "voice2", "voice2", 0},
        ResolveCase{"/current/voice[index='2']", "voice2", "voice2", 0},
        ResolveCase{"/current/voice[index=\"1\"]", "voice1", "voice1", 0},
        ResolveCase{"/current/voice[index=7]", "", "voice", 1},
        ResolveCase{"/current/voice[name='x/y']", "voice1", "voice1", 0},
        ResolveCase{"/current/voice[name='X/Y']", "", "voice", 1},
        ResolveCase{"/current/voice[name='']", "", "", 0},
        ResolveCase{"/a/b[name='']", "", "", 1},
        ResolveCase{"/current/params/7/value[value]", "", "value", 3},
        ResolveCase{"current", "", "current", 0},
        ResolveCase{"current/params", "", "params", 1},
        ResolveCase{"/", "", "store", 0},
        ResolveCase{"", "", "store", 0},
        ResolveCase{"/current/[value]", "", "", 0},
        ResolveCase{"/current/x/[value]", "", "", 1},
        ResolveCase{"/current/voice[=1]", "", "", 0}));

TEST (PathResolution, IndexStepWithMinusOneIsNotAnIndex)
{
    // "{-1}" parses to index -1, which means "no index": such a step has no type and never resolves.
    juce::ValueTree root ("store");
    root.appendChild (juce::ValueTree ("current"), nullptr);
    const ValueTreePath path (root, "/current/{-1}");
    EXPECT_FALSE (path.find().isValid());
    EXPECT_FALSE (path.findOrCreate().isValid());
}

TEST (PathResolution, FindOrCreateAddsTargetPropertyAsVoidOnlyWhenAsked)
{
    juce::ValueTree root ("store");
    const ValueTreePath path (root, "/current/params/7/value[value]");

    const auto node = path.findOrCreate (false);
    ASSERT_TRUE (node.isValid());
    EXPECT_FALSE (node.hasProperty ("value"));

    const auto same = path.findOrCreate();
    // Tree equality in JUCE means the same underlying node, so this shows that the second call
    // made no duplicate.
    EXPECT_EQ (same, node);
    EXPECT_TRUE (node.hasProperty ("value"));
    // A missing property also reads as void, so hasProperty above is what tells a property set to
    // void from none at all.
    EXPECT_TRUE (node.getProperty ("value").isVoid());
    EXPECT_EQ (path.find(), node);
    EXPECT_EQ (root.getChild (0).getChild (0).getChild (0).getType().toString(), "7");
}

TEST (PathResolution, PredicateNodeGetsItsPropertyAsString)
{
    juce::ValueTree root ("store");
    const auto made = ValueTreePath (root, "/voices/voice[index='2']").findOrCreate();
    ASSERT_TRUE (made.isValid());
    // The predicate's text is stored unconverted, even when it looks like a number.
    EXPECT_TRUE (made.getProperty ("index").isString());
    EXPECT_EQ (made.getProperty ("index").toString(), "2");
    EXPECT_EQ (made.getParent().getType().toString(), "voices");
}

TEST (PathResolution, InvalidRootCreatesOnlyParentlessPredicateNodes)
{
    const juce::ValueTree invalid;
    EXPECT_FALSE (ValueTreePath (invalid, "/a").find().isValid());
    EXPECT_FALSE (ValueTreePath (invalid, "/a").findOrCreate().isValid());
    EXPECT_FALSE (ValueTreePath (invalid, "{0}").findOrCreate().isValid());

    // With no tree to attach to, a predicate step still gives a node of its own, while the plain
    // type step and the index step above give none.
    const auto orphan = ValueTreePath (invalid, "v[k=1]").findOrCreate();
    ASSERT_TRUE (orphan.isValid());
    EXPECT_FALSE (orphan.getParent().isValid());
}

TEST (PathResolution, EmptyTypeStepNeverCreatesANode)
{
    juce::ValueTree root ("store");
    const ValueTreePath path (root, "/a/b/[value]");
    EXPECT_FALSE (path.findOrCreate().isValid());

    // "a" and "b" are made on the way, but no node without a type name.
    const auto b = root.getChildWithName ("a").getChildWithName ("b");
    ASSERT_TRUE (b.isValid());
    EXPECT_EQ (b.getNumChildren(), 0);
    EXPECT_NE (root.createXml(), nullptr);
}

TEST (PathResolution, PredicatesMatchNumbersAndFlagsAsVariantEqualityDoes)
{
    // A child's value of each kind against predicate texts, judged against juce::var equality
    // with the child's value on the left (the rule, without the text it builds for numbers).
    const juce::var values[] = {2, (juce::int64) 2, -5, 0, (juce::int64) -9000000000, 2.0, 0.5, true, false, "2", "yes"};
    const char* const texts[] = {"2", "02", "+2", "-5", "0", "-0", "-9000000000", "2.0", "0.5", "true", " YES ", "x", "1"};

    for (const auto& value : values)
    {
        for (const auto* text : texts)
        {
            juce::ValueTree root ("store");
            juce::ValueTree child ("c");
            child.setProperty ("k", value, nullptr);
            root.appendChild (child, nullptr);

            const auto found = ValueTreePath (root, juce::String ("/c[k='") + text + "']").find();
            EXPECT_EQ (found.isValid(), value == juce::var (text)) << value.toString() << " against " << text;
        }
    }
}
} // namespace
