/*
 * Exercises the path from a tree whose properties hold live objects to a plain tree that can be
 * saved, and back, together with the collector that frees such objects. Encoding works on a copy
 * and turns serialisable objects into child nodes; decoding works in place and picks a creator
 * from the factory by the node's "object_type". A small test kind is registered during static
 * initialisation, before the tests run. The factory and the collector are shared by the whole
 * process, so the tests use type names of their own and sweep before they count.
 */
#include <vesk_core/messaging/InstanceGate.h>
#include <vesk_core/serialisation/GarbageCollectedObject.h>
#include <vesk_core/serialisation/GarbageCollector.h>
#include <vesk_core/serialisation/Serializable.h>
#include <vesk_core/serialisation/SerializableFactory.h>
#include <vesk_core/serialisation/UnregisteredObject.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>

#include <gtest/gtest.h>

namespace
{
// A small serialisable kind: a number, written as "amount".
class Counter : public vesk::GarbageCollectedObject,
                public vesk::Serializable
{
public:
    explicit Counter (int v)
        : value (v)
    {
    }

    // Adds only the object's own data to the node. The version and type name go back through the
    // references, and the encoder stores them as "object_version" and "object_type".
    void serialize (juce::ValueTree& tree, int& version, juce::String& typeName) override
    {
        tree.setProperty ("amount", value, nullptr);
        version = 1;
        typeName = "test_counter";
    }

    int value;
};

// The initialiser exists for its side effect: it runs the registration once, before main starts
// the tests. The type name must equal the one serialize reports, or encoded counters would not
// find their creator.
const bool registered = []
{
    vesk::SerializableFactory::getInstance().registerType ("test_counter", [] (const juce::ValueTree& node) -> juce::ReferenceCountedObject*
                                                           {
                                                               // A node without "amount" gives null, which
                                                               // CreatorReturningNullLeavesAnEmptyReference relies
                                                               // on.
                                                               if (! node.hasProperty ("amount"))
                                                                   return nullptr;

                                                               return new Counter ((int) node.getProperty ("amount")); });
    return true;
}();

juce::var counter (int v)
{
    return juce::var (new Counter (v));
}

// The objects sit two levels down, so encoding must recurse. "b" mixes an existing child, a plain
// property and two objects, which makes the order of the resulting nodes visible.
juce::ValueTree makeTree()
{
    juce::ValueTree root ("current");
    root.setProperty ("plain", 1, nullptr);
    juce::ValueTree a ("a");
    juce::ValueTree b ("b");
    b.appendChild (juce::ValueTree ("existing"), nullptr);
    b.setProperty ("first", counter (3), nullptr);
    b.setProperty ("text", "x", nullptr);
    b.setProperty ("second", counter (4), nullptr);
    a.appendChild (b, nullptr);
    root.appendChild (a, nullptr);
    return root;
}

TEST (Serialisation, TreeWithoutObjectsEncodesToAnExactCopy)
{
    juce::ValueTree t ("t");
    t.setProperty ("x", 1, nullptr);
    t.appendChild (juce::ValueTree ("c"), nullptr);
    EXPECT_TRUE (vesk::serializeValueTree (t).isEquivalentTo (t));

    // Decoding edits the tree it is given, so a copy is passed and the original serves as the
    // reference.
    auto copy = t.createCopy();
    EXPECT_TRUE (vesk::deserializeValueTree (copy));
    EXPECT_TRUE (copy.isEquivalentTo (t));
}

TEST (Serialisation, ObjectsBecomeChildNodesInPropertyOrderAfterExistingChildren)
{
    const auto source = makeTree();
    const auto encoded = vesk::serializeValueTree (source);
    const auto b = encoded.getChild (0).getChild (0);

    EXPECT_FALSE (b.hasProperty ("first"));
    EXPECT_FALSE (b.hasProperty ("second"));
    EXPECT_EQ (b.getProperty ("text").toString(), "x");
    // One child that was there before plus one node for each of the two objects.
    ASSERT_EQ (b.getNumChildren(), 3);
    EXPECT_EQ (b.getChild (0).getType().toString(), "existing");

    const auto first = b.getChild (1);
    EXPECT_EQ (first.getType().toString(), "serialized_object");
    juce::StringArray names;
    for (int i = 0; i < first.getNumProperties(); ++i)
        names.add (first.getPropertyName (i).toString());
    // The order is part of the contract: the object's own properties come first and the name of
    // the holding property last. The byte-for-byte comparison in
    // UnregisteredKindIsKeptAndWrittenBackUnchanged depends on it.
    EXPECT_EQ (names.joinIntoString (","), "amount,object_type,object_version,object_property_name");
    EXPECT_EQ (first.getProperty ("object_property_name").toString(), "first");
    EXPECT_EQ (b.getChild (2).getProperty ("object_property_name").toString(), "second");

    // The source is untouched.
    EXPECT_TRUE (source.getChild (0).getChild (0).getProperty ("first").isObject());
}

TEST (Serialisation, RoundTripThroughXmlRebuildsTheObjects)
{
    // XML stores every value as text, so "amount" comes back as the string "3". The cast to int in
    // the creator turns it into a number again.
    const auto xml = vesk::serializeValueTree (makeTree()).createXml();
    ASSERT_NE (xml, nullptr);

    auto reread = juce::ValueTree::fromXml (*xml);
    ASSERT_TRUE (vesk::deserializeValueTree (reread));

    const auto b = reread.getChild (0).getChild (0);
    // Only "existing" is left, because decoding removes each object node once its object sits in
    // the property.
    EXPECT_EQ (b.getNumChildren(), 1);
    auto* first = dynamic_cast<Counter*> (b.getProperty ("first").getObject());
    auto* second = dynamic_cast<Counter*> (b.getProperty ("second").getObject());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->value, 3);
    EXPECT_EQ (second->value, 4);
}

TEST (Serialisation, NonSerialisableObjectIsDroppedFromTheCopyOnly)
{
    juce::ValueTree t ("t");
    // A DynamicObject is reference counted but not a vesk::Serializable, so the encoder has
    // nothing to write for it and omits the property.
    t.setProperty ("dyn", juce::var (new juce::DynamicObject()), nullptr);
    const auto encoded = vesk::serializeValueTree (t);
    EXPECT_FALSE (encoded.hasProperty ("dyn"));
    EXPECT_EQ (encoded.getNumChildren(), 0);
    EXPECT_TRUE (t.hasProperty ("dyn"));
}

// A kind no creator is registered for (written by a newer version, say) survives a load and
// a save: its node comes back exactly as it was read, nested objects and all.
TEST (Serialisation, UnregisteredKindIsKeptAndWrittenBackUnchanged)
{
    // The attributes are spelled in the order the encoder writes them, so the text itself can be
    // compared at the end. The unknown node holds a nested node of a registered kind, which has to
    // stay inside it as data and not be rebuilt on its own.
    const juce::String stored = "<current plain=\"1\">"
                                "<a>"
                                "<serialized_object data=\"abc &amp; def\" object_type=\"future_kind\" object_version=\"3\" object_property_name=\"p\">"
                                "<part n=\"1\"/>"
                                "<serialized_object amount=\"7\" object_type=\"test_counter\" object_version=\"1\" object_property_name=\"inner\"/>"
                                "</serialized_object>"
                                "</a>"
                                "<serialized_object amount=\"5\" object_type=\"test_counter\" object_version=\"1\" object_property_name=\"known\"/>"
                                "</current>";

    auto tree = juce::ValueTree::fromXml (stored);
    ASSERT_TRUE (vesk::deserializeValueTree (tree));

    // Decoded: the known kind is rebuilt, the unknown one is held by a keeper in its property.
    EXPECT_EQ (tree.getNumChildren(), 1);
    // The unknown node has left the child list too: it now lives in the keeper held by property
    // "p".
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);
    EXPECT_EQ (dynamic_cast<Counter*> (tree.getProperty ("known").getObject())->value, 5);
    auto* kept = dynamic_cast<vesk::UnregisteredObject*> (tree.getChild (0).getProperty ("p").getObject());
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getTypeName(), "future_kind");
    EXPECT_EQ (kept->getDescription(), "Unregistered object \"future_kind\"");

    // Encoded again: the same text, byte for byte.
    const auto written = vesk::serializeValueTree (tree).createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The single-line format without a header matches the way the stored literal is laid out.
    EXPECT_EQ (written, stored);

    // A value set here in its place replaces it for good.
    tree.getChild (0).setProperty ("p", 2, nullptr);
    // The keeper went away with the old property value, so no node of the unknown kind is written
    // any more.
    const auto replaced = vesk::serializeValueTree (tree);
    EXPECT_EQ (replaced.getChild (0).getNumChildren(), 0);
    EXPECT_EQ ((int) replaced.getChild (0).getProperty ("p"), 2);
}

TEST (Serialisation, UnregisteredRootObjectNodeIsRefusedAndLeftAlone)
{
    juce::ValueTree node ("serialized_object");
    node.setProperty ("object_type", "no_such_kind", nullptr);
    node.setProperty ("object_property_name", "p", nullptr);
    // This child shows whether decoding began: a refusal must come before any child is consumed,
    // so the count stays at 1.
    node.appendChild (juce::ValueTree ("serialized_object"), nullptr);
    EXPECT_FALSE (vesk::deserializeValueTree (node));
    EXPECT_EQ (node.getNumChildren(), 1);
}

TEST (Serialisation, RootObjectNodeCannotBeDecoded)
{
    // The same refusal with a registered kind and valid data. An object needs a parent whose
    // property can hold it, and a root node has none.
    juce::ValueTree node ("serialized_object");
    node.setProperty ("object_type", "test_counter", nullptr);
    node.setProperty ("amount", 1, nullptr);
    node.appendChild (juce::ValueTree ("serialized_object"), nullptr);
    EXPECT_FALSE (vesk::deserializeValueTree (node));
    EXPECT_EQ (node.getNumChildren(), 1);
}

TEST (Serialisation, CreatorReturningNullLeavesAnEmptyReference)
{
    // The node lacks "amount", so the creator gives null. Decoding still succeeds, and the
    // property exists with an empty object reference.
    juce::ValueTree t ("t");
    juce::ValueTree node ("serialized_object");
    node.setProperty ("object_type", "test_counter", nullptr);
    node.setProperty ("object_property_name", "p", nullptr);
    t.appendChild (node, nullptr);

    EXPECT_TRUE (vesk::deserializeValueTree (t));
    EXPECT_TRUE (t.hasProperty ("p"));
    EXPECT_EQ (t.getProperty ("p").getObject(), nullptr);

    // Encoding again leaves such a property as it is.
    EXPECT_TRUE (vesk::serializeValueTree (t).hasProperty ("p"));
}

TEST (Serialisation, MissingPropertyNameIsIgnoredNotFatal)
{
    juce::ValueTree t ("t");
    juce::ValueTree node ("serialized_object");
    node.setProperty ("object_type", "test_counter", nullptr);
    node.setProperty ("amount", 1, nullptr);
    t.appendChild (node, nullptr);
    // Without "object_property_name" there is nowhere to put the object. The node is passed over,
    // and the rest of the tree still counts as decoded.
    EXPECT_TRUE (vesk::deserializeValueTree (t));
    EXPECT_EQ (t.getNumProperties(), 0);
}

TEST (Serialisation, LaterRegistrationReplacesTheCreator)
{
    auto& factory = vesk::SerializableFactory::getInstance();
    // Uses a type name of its own, since a registration lasts for the whole process and replacing
    // "test_counter" would change the other tests.
    factory.registerType ("test_twice", [] (const juce::ValueTree&) -> juce::ReferenceCountedObject*
                          { return new Counter (1); });
    factory.registerType ("test_twice", [] (const juce::ValueTree&) -> juce::ReferenceCountedObject*
                          { return new Counter (2); });

    juce::ValueTree t ("t");
    juce::ValueTree node ("serialized_object");
    node.setProperty ("object_type", "test_twice", nullptr);
    node.setProperty ("object_property_name", "p", nullptr);
    t.appendChild (node, nullptr);
    ASSERT_TRUE (vesk::deserializeValueTree (t));
    EXPECT_EQ (dynamic_cast<Counter*> (t.getProperty ("p").getObject())->value, 2);
}

TEST (Serialisation, DefaultDescriptionNamesTheClass)
{
    // Only the opening brace and the class name are pinned, which leaves the rest of the text
    // free.
    const Counter c (1);
    EXPECT_TRUE (c.getDescription().startsWith ("{"));
    EXPECT_TRUE (c.getDescription().contains ("Counter"));
}

TEST (GarbageCollector, FreesObjectsOnlyWhenItHoldsTheLastReference)
{
    auto& collector = vesk::GarbageCollector::getInstance();
    // Clears what earlier tests left behind, so that the sweeps below count only the object made
    // here.
    collector.sweep();

    juce::var held = counter (5);
    // Compared relative to this number, because other objects may still be held elsewhere in the
    // process.
    const auto count = collector.getNumObjects();
    EXPECT_EQ (collector.sweep(), 0);
    EXPECT_EQ (collector.getNumObjects(), count);

    // Drops the last reference outside the collector. The object is not freed at this point but by
    // the next sweep, which reports it as 1.
    held = juce::var();
    EXPECT_EQ (collector.sweep(), 1);
    EXPECT_EQ (collector.getNumObjects(), count - 1);
}

// A host's thread that builds an instance may still work on an object it made and let go of: the
// message thread's sweep leaves it alone until the instance stands, opened or closed.
TEST (GarbageCollector, LeavesWhatAnInstanceBeingBuiltMadeUntilTheInstanceStands)
{
    auto& collector = vesk::GarbageCollector::getInstance();
    collector.sweep();

    // Opening and closing must both release the object. The final sweep of a round frees its
    // object, so the next round starts with nothing pending.
    for (const auto opens : {true, false})
    {
        auto gate = std::make_shared<vesk::InstanceGate>();
        {
            // Locals are destroyed in reverse order, so the object is let go of while the build
            // scope is still active.
            const vesk::InstanceGate::BuildScope building (gate);
            juce::var dropped = counter (6);
        }
        // The scope has ended, but the gate is neither open nor closed yet, so the object must
        // survive this sweep.
        EXPECT_EQ (collector.sweep(), 0);

        if (opens)
            gate->open();
        else
            gate->close();
        EXPECT_EQ (collector.sweep(), 1) << (opens ? "opened" : "closed");
    }
}
} // namespace
