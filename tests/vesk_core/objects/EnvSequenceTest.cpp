/*
 * Checks the step sequence object: how its groove sets step lengths, how a step's type fills its
 * shape table, and how nodes are decoded and saved. The helpers build groove, step and sequence
 * nodes by hand, and the tests append them to a sequence node before decoding it. Steps are child
 * nodes named by their index, and decoding takes their lengths from the groove, not from the
 * stored values. The last tests send whole trees through both serialisation passes, including one
 * with more steps than are allowed.
 */
#include "ObjectTestHelpers.h"

#include <vesk_core/objects/EnvSequence.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vesk::EnvSequence::Groove;
using vesk::EnvSequence::Sequence;
using vesk::EnvSequence::Step;
using Ptr = juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject>;

// Expects the pointer to hold a Sequence. The reference is valid only while the caller's Ptr keeps
// the object alive.
Sequence& asSequence (const Ptr& object)
{
    auto* sequence = dynamic_cast<Sequence*> (object.get());
    EXPECT_NE (sequence, nullptr);
    return *sequence;
}

juce::ValueTree grooveNode (int divisions, double swing)
{
    juce::ValueTree groove ("groove");
    groove.setProperty ("handle", "h", nullptr);
    groove.setProperty ("divisions", divisions, nullptr);
    groove.setProperty ("description", "d", nullptr);
    groove.setProperty ("swing", swing, nullptr);
    return groove;
}

juce::ValueTree stepNode (int index, double length, int type)
{
    // The child's type name is the index itself, such as "0" or "12". The braces are needed: with
    // parentheses C++ would read this line as a function declaration.
    juce::ValueTree step{juce::Identifier (juce::String (index))};
    step.setProperty ("accent", false, nullptr);
    step.setProperty ("length", length, nullptr);
    step.setProperty ("amp", 1.0, nullptr);
    step.setProperty ("type", type, nullptr);
    return step;
}

// Holds only the sequence's own properties; tests append the groove and steps they need, or leave
// them out.
juce::ValueTree sequenceNode()
{
    juce::ValueTree node ("serialized_object");
    node.setProperty ("start", 1, nullptr);
    node.setProperty ("end", 16, nullptr);
    node.setProperty ("object_type", "SegSeqSequence", nullptr);
    node.setProperty ("object_version", 1, nullptr);
    return node;
}

TEST (EnvSequenceTest, ADefaultSequenceEncodesItsGrooveRangeAndSixteenSteps)
{
    const Ptr sequence (new Sequence());
    const auto node = sonaplex::test::encodeObject (*sequence);

    EXPECT_EQ (node["object_type"].toString(), "SegSeqSequence");
    EXPECT_EQ (static_cast<int> (node["start"]), 1);
    EXPECT_EQ (static_cast<int> (node["end"]), 16);
    // One groove child plus sixteen steps. The groove comes first, so step k sits at child k + 1.
    ASSERT_EQ (node.getNumChildren(), 17);

    const auto groove = node.getChild (0);
    EXPECT_EQ (groove.getType().toString(), "groove");
    EXPECT_EQ (groove.getPropertyName (0).toString(), "handle");
    EXPECT_EQ (groove.getPropertyName (1).toString(), "divisions");
    EXPECT_EQ (groove.getPropertyName (2).toString(), "description");
    EXPECT_EQ (groove.getPropertyName (3).toString(), "swing");
    EXPECT_EQ (groove["handle"].toString(), "1/16");
    EXPECT_EQ (static_cast<int> (groove["divisions"]), 16);
    EXPECT_EQ (static_cast<double> (groove["swing"]), 0.5);

    for (int k = 0; k < 16; ++k)
    {
        const auto step = node.getChild (k + 1);
        EXPECT_EQ (step.getType().toString(), juce::String (k));
        EXPECT_EQ (step.getPropertyName (0).toString(), "accent");
        EXPECT_FALSE (static_cast<bool> (step["accent"]));
        EXPECT_EQ (static_cast<double> (step["length"]), 0.25);
        EXPECT_EQ (static_cast<double> (step["amp"]), 1.0);
        EXPECT_EQ (static_cast<int> (step["type"]), 1);
    }
}

TEST (EnvSequenceTest, GroovesSetAlternatingLengths)
{
    struct Case
    {
        int divisions;
        double swing;
        double even;
        double odd;
    };

    // A pair of steps lasts 8 / divisions, and swing is the even step's share of it. For 16
    // divisions and swing 0.6 the pair is 0.5, giving 0.3 and 0.2; at swing 0.5 both halves are
    // equal.
    const Case cases[] = {{16, 0.6, 0.3, 0.2}, {8, 0.5, 0.5, 0.5}, {16, 0.5, 0.25, 0.25}};

    for (const auto& c : cases)
    {
        const Ptr object (new Sequence());
        auto& sequence = asSequence (object);
        sequence.setGroove (Groove::fromValueTree (grooveNode (c.divisions, c.swing)));

        for (size_t k = 0; k < sequence.getSteps().size(); ++k)
            EXPECT_NEAR (sequence.getSteps()[k].length, k % 2 == 0 ? c.even : c.odd, 1e-12) << c.divisions << " " << c.swing << " step " << k;

        // The counter ends at 16, one for each step of a default sequence.
        EXPECT_EQ (sequence.getGroove().counter, 16);
    }
}

TEST (EnvSequenceTest, DecodedLengthsComeFromTheGrooveNotTheSteps)
{
    auto node = sequenceNode();
    node.appendChild (grooveNode (16, 0.5), nullptr);
    // The stored lengths 1, 2 and 3 are deliberately wrong for this groove, so a decoder that
    // trusted them would fail the check for 0.25.
    node.appendChild (stepNode (0, 1.0, 1), nullptr);
    node.appendChild (stepNode (1, 2.0, 4), nullptr);
    node.appendChild (stepNode (2, 3.0, 9), nullptr);

    const Ptr object (Sequence::fromValueTree (node));
    const auto& sequence = asSequence (object);
    ASSERT_EQ (sequence.getSteps().size(), 3u);

    for (const auto& step : sequence.getSteps())
        EXPECT_EQ (step.length, 0.25);

    // Three steps of 0.25 move the groove's position to 0.75 and its counter to 3.
    EXPECT_DOUBLE_EQ (sequence.getGroove().position, 0.75);
    EXPECT_EQ (sequence.getGroove().counter, 3);
    EXPECT_EQ (sequence.getSteps()[1].type, 4);
    EXPECT_EQ (sequence.getSteps()[2].shape[100], 0.0f) << "types above 8 are silent";
}

TEST (EnvSequenceTest, ShapesFollowTheirCurves)
{
    // A falling curve scaled to run from e(0) = (1 - 0.2) * 1.25 = 1 down to e(1) = 0.
    const auto e = [] (double x)
    { return (std::pow (0.2, x) - 0.2) * 1.25; };

    Step step;
    // Type 4 is a square: 1 for the first 1024 points and 0 for the next 1024, so both sides of
    // the edge are checked.
    step.setShape (4);
    EXPECT_EQ (step.shape[0], 1.0f);
    EXPECT_EQ (step.shape[1023], 1.0f);
    EXPECT_EQ (step.shape[1024], 0.0f);
    EXPECT_EQ (step.shape[2047], 0.0f);

    step.setShape (2);
    EXPECT_EQ (step.shape[0], 0.0f);
    EXPECT_GT (step.shape[2047], 0.99f);
    EXPECT_GT (step.shape[1500], step.shape[1000]);

    step.setShape (5);
    EXPECT_EQ (step.shape[0], 1.0f);

    step.setShape (8);
    // Point 1024 of 2048 is x = 0.5, where e is about 0.309, so the expected value is about 0.263.
    EXPECT_FLOAT_EQ (step.shape[1024], (float) (0.85 * e (0.5)));

    // Whatever the type, even one outside the known range, the table's extra entry at 2048 must
    // repeat the last point, and the type must be stored as given.
    for (const auto type : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1 << 30})
    {
        step.setShape (type);
        EXPECT_EQ (step.shape[2048], step.shape[2047]) << type;
        EXPECT_EQ (step.type, type);
    }
}

TEST (EnvSequenceTest, AGapEndsTheStepsAndMissingValuesReadAsZero)
{
    auto node = sequenceNode();
    node.appendChild (grooveNode (16, 0.5), nullptr);
    node.appendChild (stepNode (0, 0.25, 1), nullptr);
    node.appendChild (stepNode (1, 0.25, 1), nullptr);
    // Index 2 is absent, so reading stops after steps 0 and 1, and step 3 is dropped although its
    // node is valid. The child "2x" must not be taken for step 2.
    node.appendChild (stepNode (3, 0.25, 1), nullptr);
    node.appendChild (juce::ValueTree ("2x"), nullptr);

    const Ptr object (Sequence::fromValueTree (node));
    EXPECT_EQ (asSequence (object).getSteps().size(), 2u);

    auto bare = sequenceNode();
    // This step has no properties and the sequence no groove. Its type reads as 0, which gives a
    // constant shape of 1.
    bare.appendChild (juce::ValueTree ("0"), nullptr);
    const Ptr bareObject (Sequence::fromValueTree (bare));
    ASSERT_EQ (asSequence (bareObject).getSteps().size(), 1u);
    EXPECT_EQ (asSequence (bareObject).getSteps()[0].type, 0) << "a step without type is constant";
    EXPECT_EQ (asSequence (bareObject).getSteps()[0].shape[500], 1.0f);
}

// Step lengths involve a division by the groove's divisions, so zero, negative, missing or
// unreadable values must still leave lengths and position finite.
TEST (EnvSequenceTest, GroovesWithoutUsableDivisionsNeverGiveInfiniteLengths)
{
    struct Case
    {
        const char* what;
        juce::ValueTree groove;
    };

    auto noSwing = grooveNode (16, 0.5);
    noSwing.setProperty ("swing", "nan", nullptr);

    const Case cases[] = {
        {"no groove child", {}},
        {"zero divisions", grooveNode (0, 0.5)},
        {"negative divisions", grooveNode (-4, 0.5)},
        {"text swing", noSwing},
        {"huge divisions text", grooveNode (16, 0.5).setProperty ("divisions", "99999999999999999999", nullptr)},
        {"huge swing", grooveNode (16, 1e308)},
    };

    for (const auto& c : cases)
    {
        auto node = sequenceNode();

        // The invalid tree in the first case stands for a sequence with no groove at all.
        if (c.groove.isValid())
            node.appendChild (c.groove.createCopy(), nullptr);

        node.appendChild (stepNode (0, 0.25, 1), nullptr);
        node.appendChild (stepNode (1, 0.25, 1), nullptr);

        const Ptr object (Sequence::fromValueTree (node));
        const auto& sequence = asSequence (object);
        ASSERT_EQ (sequence.getSteps().size(), 2u) << c.what;

        for (const auto& step : sequence.getSteps())
            EXPECT_TRUE (std::isfinite (step.length)) << c.what;

        EXPECT_TRUE (std::isfinite (sequence.getGroove().position)) << c.what;
    }
}

TEST (EnvSequenceTest, SequencesRoundTripThroughTheTreePasses)
{
    auto node = sequenceNode();
    node.setProperty ("start", 3, nullptr);
    node.setProperty ("end", 7, nullptr);
    node.appendChild (grooveNode (8, 0.5), nullptr);

    // Each step's type equals its index, so finding type 4 in child "4" shows that steps keep
    // their places. The length 0.5 is also what 8 divisions at swing 0.5 give, so it comes back
    // unchanged.
    for (int k = 0; k < 5; ++k)
        node.appendChild (stepNode (k, 0.5, k), nullptr);

    auto tree = sonaplex::test::treeHolding (node);
    auto restored = tree.createCopy();
    ASSERT_TRUE (vesk::deserializeValueTree (restored));
    ASSERT_NE (dynamic_cast<Sequence*> (restored.getChildWithName ("holder")["thing"].getObject()), nullptr);

    const auto saved = vesk::serializeValueTree (restored);
    const auto savedNode = saved.getChildWithName ("holder").getChild (0);
    EXPECT_EQ (static_cast<int> (savedNode["start"]), 3);
    EXPECT_EQ (static_cast<int> (savedNode["end"]), 7);
    // The groove and five steps.
    EXPECT_EQ (savedNode.getNumChildren(), 6);
    EXPECT_EQ (static_cast<int> (savedNode.getChildWithName ("4")["type"]), 4);
    EXPECT_EQ (static_cast<double> (savedNode.getChildWithName ("3")["length"]), 0.5);
}

TEST (EnvSequenceTest, AbsurdStepCountsAreKeptUnbuiltAndSavedUnchanged)
{
    auto node = sequenceNode();
    node.appendChild (grooveNode (16, 0.5), nullptr);

    // The loop includes maxSteps itself, so it adds maxSteps + 1 steps, one more than may be
    // built.
    for (int k = 0; k <= Sequence::maxSteps; ++k)
        node.appendChild (stepNode (k, 0.25, 1), nullptr);

    sonaplex::test::clearReportedErrors();
    const auto tree = sonaplex::test::treeHolding (node);
    auto restored = tree.createCopy();
    ASSERT_TRUE (vesk::deserializeValueTree (restored));

    auto* sequence = dynamic_cast<Sequence*> (restored.getChildWithName ("holder")["thing"].getObject());
    ASSERT_NE (sequence, nullptr);
    // Going over the limit must not cut the sequence short: it has no steps in memory, reports one
    // error and still saves the whole original node.
    EXPECT_TRUE (sequence->isKeptUnbuilt());
    EXPECT_TRUE (sequence->getSteps().empty());
    EXPECT_EQ (sonaplex::test::numReportedErrors(), 1);
    sonaplex::test::clearReportedErrors();

    EXPECT_TRUE (vesk::serializeValueTree (restored).isEquivalentTo (tree));

    // Exactly maxSteps steps still build.
    node.removeChild (node.getNumChildren() - 1, nullptr);
    const Ptr atLimit (Sequence::fromValueTree (node));
    EXPECT_EQ (asSequence (atLimit).getSteps().size(), (size_t) Sequence::maxSteps);
}
} // namespace
