/*
 * Checks how a UiDefinition keeps one UI object as nodes in a juce::ValueTree, and how its
 * attributes reach values elsewhere in the same store. The fixture tests write attributes or
 * bindings through the definition, then read the outcome back both through it and straight from
 * the store nodes. Bindings are absolute paths such as /current/mix[volume], so the definition has
 * to hang below the store root for its values to land in the sibling branch named current. Range
 * maths, object walking and key naming are tested without the fixture.
 */
#include <vesk_plugin/common/DefinitionWalk.h>
#include <vesk_plugin/interthread/ParameterRepresentation.h>
#include <vesk_plugin/ui/ParameterBindings.h>
#include <vesk_plugin/ui/UiDefinition.h>

#include <gtest/gtest.h>

namespace
{
using vesk::UiDefinition;

// GoogleTest constructs a new fixture for each test, so nodes created by one test are not seen by
// the next.
struct DefinitionFixture : public testing::Test
{
    juce::ValueTree root{"store"};
    // Must stay declared after root: members initialise in declaration order and this initialiser
    // calls root. Both are handles to shared nodes, so a write made below definition is visible
    // from root.
    juce::ValueTree definition = root.getOrCreateChildWithName ("definition", nullptr);
};

TEST_F (DefinitionFixture, CreatedObjectHasTheListedFormat)
{
    UiDefinition d (definition, "TOPLINE", "sonaplex_pro_top_bar", "5, 2, parent.width - 5, 25");
    const auto object = d.getObjectNode();

    // The order of the three child nodes is part of the format, so they are checked by index and
    // not by name.
    ASSERT_EQ (object.getNumChildren(), 3);
    EXPECT_EQ (object.getChild (0).getType().toString(), "attributes");
    EXPECT_EQ (object.getChild (1).getType().toString(), "children");
    EXPECT_EQ (object.getChild (2).getType().toString(), "gui");
    EXPECT_EQ (d.getName(), "TOPLINE");
    EXPECT_EQ (d.getType(), "sonaplex_pro_top_bar");
    EXPECT_EQ (d.getComponentId(), "TOPLINE");
    EXPECT_TRUE (d.hasBoundsExpression());
    EXPECT_FALSE (d.hasAbsoluteBounds());
    EXPECT_EQ (d.getRoot(), root);
}

TEST_F (DefinitionFixture, PlainAttributesComeFromGuiThenDeclarations)
{
    UiDefinition d (definition, "knob", "slider");
    d.declareAttribute ("visible", true, "Is component visible");
    // The gui node takes precedence over the declaration, so the read gives "no" although true was
    // declared.
    d.getGuiNode().setProperty ("visible", "no", nullptr);

    EXPECT_EQ (d.getProperty ("visible").toString(), "no");
    EXPECT_TRUE (d.getProperty ("undeclared").isVoid());
    d.declareAttribute ("colour", 7, "first");
    // Declaring a name again replaces its value: 7, then 8, reads as 8.
    d.declareAttribute ("colour", 8, "second");
    EXPECT_EQ ((int) d.getProperty ("colour"), 8);

    d.hide();
    // The string "no" set earlier also converts to false, so the type check is what proves that
    // hide() stored a real bool.
    EXPECT_TRUE (d.getGuiNode().getProperty ("visible").isBool());
    EXPECT_FALSE ((bool) d.getGuiNode().getProperty ("visible"));
}

TEST_F (DefinitionFixture, SetBoundsDropsAbsoluteBounds)
{
    UiDefinition d (definition, "panel", "panel");
    // Absolute bounds are read from these four gui properties. Setting an expression afterwards
    // must make them stop counting, so that the two kinds of bounds don't compete.
    for (const auto* key : {"x", "y", "w", "h"})
        d.getGuiNode().setProperty (key, 10, nullptr);

    EXPECT_EQ (d.getAbsoluteBounds(), juce::Rectangle<int> (10, 10, 10, 10));
    d.setBounds (juce::RelativeRectangle ("0, 25, parent.width, parent.height"));
    EXPECT_FALSE (d.hasAbsoluteBounds());
    EXPECT_TRUE (d.hasBoundsExpression());
}

TEST_F (DefinitionFixture, GuiChangesRunChangeActions)
{
    UiDefinition d (definition, "panel", "panel");
    int runs = 0;
    d.addChangeAction (this, [&]
                       { ++runs; });
    d.getGuiNode().setProperty ("w", 100, nullptr);
    // A property on the object node itself must not run the action; the write to its gui node
    // does. The count is therefore 1 after two writes, with no message loop in between.
    d.getObjectNode().setProperty ("unrelated", 1, nullptr);
    EXPECT_EQ (runs, 1);
}

TEST_F (DefinitionFixture, FirstBindCreatesTheNodesButNotTheValue)
{
    UiDefinition d (definition, "knob", "slider");
    // Path segments are node types and the brackets name a property, so this ends at property
    // value on a node that is also called value.
    d.getObjectNode().getChildWithName ("attributes").getOrCreateChildWithName ("value", nullptr).setProperty ("binding", "/current/params/3/value[value]", nullptr);

    juce::Value v;
    ASSERT_TRUE (d.bindValue (v, "value"));

    const auto node = root.getChildWithName ("current").getChildWithName ("params").getChildWithName ("3").getChildWithName ("value");
    ASSERT_TRUE (node.isValid());
    // Binding must leave the property absent, so that a value nobody has set can still be told
    // from a stored one.
    EXPECT_FALSE (node.hasProperty ("value"));

    // The juce::Value is attached to the store property, so assigning to it changes the node and a
    // read through the definition sees 0.4 too.
    v = 0.4;
    EXPECT_DOUBLE_EQ ((double) node.getProperty ("value"), 0.4);
    EXPECT_DOUBLE_EQ ((double) d.getBoundValue ("value"), 0.4);
}

// Bindings that can't bind: each fails bindValue, reads void and writes nothing.
struct BindingCase
{
    const char* binding;
    // Expected result of both bindValue and isBound, and also whether a written 5 can be read
    // back.
    bool bindsValue;
    // Kept apart from bindsValue because a path without a property can still lead to a node.
    bool reachesTree;
};

// WithParamInterface is used because DefinitionFixture already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class Bindings : public DefinitionFixture,
                 public testing::WithParamInterface<BindingCase>
{
};

TEST_P (Bindings, BindOnlyWhereTheBindingNamesAnAbsoluteProperty)
{
    const auto& c = GetParam();
    UiDefinition d (definition, "knob", "slider");

    // A row with an empty binding skips this step, so attribute a has no node at all when it is
    // looked up.
    if (juce::String (c.binding).isNotEmpty())
        d.getObjectNode().getChildWithName ("attributes").getOrCreateChildWithName ("a", nullptr).setProperty ("binding", c.binding, nullptr);

    juce::Value v;
    EXPECT_EQ (d.bindValue (v, "a"), c.bindsValue);
    EXPECT_EQ (d.isBound ("a"), c.bindsValue);
    EXPECT_EQ (d.getBoundTree ("a").isValid(), c.reachesTree);

    // Must be harmless for rows that don't bind: the write is dropped, and the read below then
    // differs from 5.
    d.setBoundValue ("a", 5);
    EXPECT_EQ (d.getBoundValue ("a") == juce::var (5), c.bindsValue);
}

// Row two lacks the leading slash, so it is not absolute and reaches nothing. Row three reaches
// node x but names no property to bind. The last row has an empty segment before the bracket,
// which makes the whole path unusable.
INSTANTIATE_TEST_SUITE_P (Table,
                          Bindings,
                          testing::Values (BindingCase{"/current/x[value]", true, true},
                                           BindingCase{"current/x[value]", false, false},
                                           BindingCase{"/current/x", false, true},
                                           BindingCase{"", false, false},
                                           BindingCase{"/current/[value]", false, false}));

TEST_F (DefinitionFixture, ValueWatcherIgnoresOtherPropertiesOfTheNode)
{
    UiDefinition d (definition, "knob", "slider");
    d.getObjectNode().getChildWithName ("attributes").getOrCreateChildWithName ("volume", nullptr).setProperty ("binding", "/current/mix[volume]", nullptr);

    std::vector<juce::var> seen;
    ASSERT_TRUE (d.onBoundValueChange ("volume", [&] (const juce::var& v)
                                       { seen.push_back (v); }));
    // An attribute without a binding has nothing to watch, which the caller learns from the false
    // result.
    EXPECT_FALSE (d.onBoundValueChange ("unbound", [] (const juce::var&) {}));

    // Registering the watcher has already created current and mix; without that these lookups
    // would give an invalid tree.
    auto mix = root.getChildWithName ("current").getChildWithName ("mix");
    mix.setProperty ("pan", 1, nullptr);
    mix.setProperty ("volume", 2, nullptr);

    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ ((int) seen[0], 2);
}

TEST_F (DefinitionFixture, BindToParameterWritesBindingRepresentationAndStoreNodes)
{
    UiDefinition d (definition, "main", "ui_holder_viewport");
    d.bindToParameter (0, "MasterDryWet", "Dry/Wet", 0.0f, 1.0f, 0.5f, 1.0f);

    const auto attribute = d.getAttributeNode ("MasterDryWet");
    EXPECT_EQ (attribute.getProperty ("binding").toString(), "/current/params/0/value[value]");
    // Attribute properties keep their insertion order, so these index checks pin the order in
    // which bindToParameter writes them.
    EXPECT_EQ (attribute.getPropertyName (0).toString(), "binding");
    EXPECT_EQ (attribute.getPropertyName (5).toString(), "param_id");
    EXPECT_EQ (d.getParamId ("MasterDryWet"), 0);

    const auto rep = vesk::findParameterRepresentation (root, 0);
    // Stops the test here if nothing was registered, since the pointer is dereferenced below.
    ASSERT_NE (rep, nullptr);
    EXPECT_EQ (rep->name, "Dry/Wet");
    EXPECT_FLOAT_EQ (rep->range, 1.0f);

    const auto slot = root.getChildWithName ("current").getChildWithName ("params").getChildWithName ("0");
    // The sixth argument, 0.5, becomes the stored value because the slot had none yet.
    EXPECT_DOUBLE_EQ ((double) slot.getChildWithName ("value").getProperty ("value"), 0.5);
    EXPECT_EQ (slot.getChildWithName ("metadata").getProperty ("name").toString(), "Dry/Wet");
}

TEST_F (DefinitionFixture, BindingTwiceKeepsTheStoredValueAndReplacesTheRepresentation)
{
    UiDefinition d (definition, "main", "panel");
    d.bindToParameter (3, "Gain", "Gain", -24.0f, 24.0f, 0.0f, 1.0f);

    auto value = root.getChildWithName ("current").getChildWithName ("params").getChildWithName ("3").getChildWithName ("value");
    // 12 differs from both initial values, 0 and 6, so the check below can tell a kept value from
    // a reset one.
    value.setProperty ("value", 12.0, nullptr);
    const auto first = vesk::findParameterRepresentation (root, 3);

    d.bindToParameter (3, "Gain", "Gain", -48.0f, 48.0f, 6.0f, 1.0f);

    EXPECT_DOUBLE_EQ ((double) value.getProperty ("value"), 12.0);
    // The store nodes keep what the first call wrote, so max stays 24, while the representation is
    // a new object with maximum 48.
    EXPECT_DOUBLE_EQ ((double) value.getParent().getChildWithName ("metadata").getProperty ("max"), 24.0);
    const auto second = vesk::findParameterRepresentation (root, 3);
    EXPECT_NE (first, second);
    EXPECT_FLOAT_EQ (second->maximum, 48.0f);
}

TEST_F (DefinitionFixture, ParamIdOfAnUnknownAttributeLeavesAnEmptyNode)
{
    UiDefinition d (definition, "knob", "slider");
    EXPECT_EQ (d.getBinding ("x"), juce::String());
    EXPECT_FALSE (d.getAttributeNode ("x").isValid());
    // The order of these checks matters: getBinding and getAttributeNode leave the tree alone, but
    // getParamId creates the missing attribute node while returning -1.
    EXPECT_EQ (d.getParamId ("x"), -1);
    EXPECT_TRUE (d.getAttributeNode ("x").isValid());
}

TEST_F (DefinitionFixture, WriteAllParameterMetadataFillsInWithoutOverwriting)
{
    UiDefinition d (definition, "main", "panel");
    d.bindToParameter (1, "A", "A", 0.0f, 10.0f, 2.0f, 1.0f);
    auto current = root.getChildWithName ("current");
    // Dropping current loses the stored value and metadata but not the representation, from which
    // they are rebuilt.
    root.removeChild (current, nullptr);

    juce::ValueTree loaded ("current");
    // loaded still refers to the appended node, so the nodes filled in through root can be read
    // from it.
    root.appendChild (loaded, nullptr);
    vesk::writeAllParameterMetadata (root);

    const auto slot = loaded.getChildWithName ("params").getChildWithName ("1");
    EXPECT_DOUBLE_EQ ((double) slot.getChildWithName ("value").getProperty ("value"), 2.0);
    EXPECT_DOUBLE_EQ ((double) slot.getChildWithName ("metadata").getProperty ("max"), 10.0);
}

// Store value to host value: clamped to the range, then normalised with the skew.
struct HostValueCase
{
    float minimum, maximum, skew;
    double storeValue;
    float hostValue;
};

class HostValues : public testing::TestWithParam<HostValueCase>
{
};

TEST_P (HostValues, StoreValueMapsToTheListedHostValue)
{
    const auto& c = GetParam();
    vesk::ParameterRepresentation r (0, "p");
    r.setRange (c.minimum, c.maximum, c.minimum, c.skew);
    EXPECT_NEAR (r.toNormalisedClamped (c.storeValue), c.hostValue, 1.0e-6);
}

// In row one 0.25 is a quarter of the range, and 0.25 to the power 0.5 is 0.5. In row four (12 +
// 24) / 48 gives 0.75, which skew 1 leaves alone. The last range has no width and must yield 0
// instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P (Table,
                          HostValues,
                          testing::Values (HostValueCase{0.0f, 1.0f, 0.5f, 0.25, 0.5f},
                                           HostValueCase{0.0f, 1.0f, 0.5f, 1.5, 1.0f},
                                           HostValueCase{0.0f, 1.0f, 0.5f, -0.2, 0.0f},
                                           HostValueCase{-24.0f, 24.0f, 1.0f, 12.0, 0.75f},
                                           HostValueCase{0.0f, 0.0f, 1.0f, 3.0, 0.0f}));

// Going back raises the host value to 1 / skew. For example, 1000 lies at 980 / 19980, about
// 0.049, which maps to about 0.405 and must return to 1000.
TEST (HostValues, NormalisedToRealInvertsTheSkew)
{
    vesk::ParameterRepresentation r (0, "p");
    r.setRange (20.0f, 20000.0f, 1000.0f, 0.3f);

    for (const auto real : {20.0f, 100.0f, 1000.0f, 19999.0f})
        EXPECT_NEAR (r.fromNormalised (r.toNormalised (real)), real, real * 1.0e-4f);

    EXPECT_FLOAT_EQ (r.fromNormalised (0.0f), 20.0f);
}

TEST (DefinitionWalk, VisitsObjectsInPreAndPostOrderWithNamePaths)
{
    juce::ValueTree definition ("definition");
    UiDefinition a (definition, "a", "panel");
    UiDefinition b (a.getChildrenNode(), "b", "panel");
    UiDefinition c (definition, "c", "panel");
    // A nameless object is still visited and adds an empty segment, hence the path "a/".
    b.getObjectNode().removeProperty ("name", nullptr);

    std::vector<juce::String> visits;
    vesk::walkObjects (
        definition,
        [&] (const juce::String& path, juce::ValueTree)
        { visits.push_back ("pre " + path); },
        [&] (const juce::String& path, juce::ValueTree)
        { visits.push_back ("post " + path); });

    EXPECT_EQ (visits, (std::vector<juce::String>{"pre a", "pre a/", "post a/", "post a", "pre c", "post c"}));

    int calls = 0;
    // The definition node itself is not an object, so an empty one triggers no visit.
    vesk::walkObjects (juce::ValueTree ("definition"), [&] (const juce::String&, juce::ValueTree)
                       { ++calls; },
                       {});
    EXPECT_EQ (calls, 0);
}

TEST_F (DefinitionFixture, ApplyDefaultValuesWritesVoidWhenNoDefault)
{
    UiDefinition d (definition, "knob", "slider");
    auto attrs = d.getObjectNode().getChildWithName ("attributes");
    attrs.getOrCreateChildWithName ("a", nullptr).setProperty ("binding", "/current/x[a]", nullptr);
    attrs.getOrCreateChildWithName ("b", nullptr).setProperty ("binding", "/current/x[b]", nullptr);
    attrs.getChildWithName ("b").setProperty ("defaultvalue", 3, nullptr);
    attrs.getOrCreateChildWithName ("c", nullptr); // unbound: writes nothing

    vesk::applyDefaultValues (d.getObjectNode());

    const auto x = root.getChildWithName ("current").getChildWithName ("x");
    // A missing property also reads as void, so hasProperty is needed to show that a void was
    // really written.
    EXPECT_TRUE (x.hasProperty ("a"));
    EXPECT_TRUE (x.getProperty ("a").isVoid());
    EXPECT_EQ ((int) x.getProperty ("b"), 3);
    EXPECT_EQ (x.getNumProperties(), 2);
}

TEST (ModulationKeys, NameTheSlot)
{
    // Slot numbers go in unpadded. The expected keys are spelled out so that a change to their
    // text fails here.
    EXPECT_EQ (vesk::modAmountKey (2), "mod_2_amount");
    EXPECT_EQ (vesk::modDestinationKey (0), "mod_0_destination");
    EXPECT_EQ (vesk::modSourceKey (11), "mod_11_source");
}
} // namespace
