/*
 * Checks the parameter slots and the store definition from several sides that have to agree: the
 * static slot list, a freshly built processor as a host sees it, and a comma-separated table file.
 * A slot has two numbers, its index, which the host parameters, database and store values are
 * looked up by, and its position in the slot list, which sets the order of the bindings on the
 * main view. The tests pin both, along with the window objects, their visibility and their text.
 * Each test that needs a processor builds its own, so no state passes between tests.
 */
#include <Source/Constants/ParameterIds.h>
#include <Source/PluginProcessor.h>
#include <Source/TessivDefinition.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
// Returns the first top-level object with that name, or an invalid tree if there is none. Lookups
// chained on an invalid tree give empty values instead of crashing, so a missing object shows up
// as a failed comparison.
juce::ValueTree findObject (vesk::Store& store, const juce::String& name)
{
    for (auto object : store.getDefinition())
        if (object.getProperty ("name").toString() == name)
            return object;

    return {};
}
} // namespace

TEST (TessivDefinition, DescribesFiftyDistinctSlotsInBindingOrder)
{
    const auto& slots = TessivDefinition::getParameterSlots();
    // The set drops duplicates, so a size of 50 with a lowest index of 0 and a highest of 49
    // proves that each index from 0 to 49 occurs.
    std::set<int> indices;

    for (const auto& slot : slots)
    {
        indices.insert (slot.index);
        EXPECT_LE (slot.minimum, slot.defaultValue) << slot.index;
        EXPECT_LE (slot.defaultValue, slot.maximum) << slot.index;
    }

    EXPECT_EQ (indices.size(), 50u);
    EXPECT_EQ (*indices.begin(), 0);
    EXPECT_EQ (*indices.rbegin(), 49);

    // The array position is the binding position and the value is the slot index: position 1 holds
    // slot 44, and position 49 holds slot 31. Slots 19 and 16 stand in each other's numeric place,
    // at positions 22 and 25.
    const int expectedOrder[] = {0, 44, 45, 46, 47, 48, 49, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 17, 18, 16, 20, 21, 22, 23, 24, 25, 26, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 28, 29, 30, 31};

    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ (slots[i].index, expectedOrder[i]) << "position " << i;

    // Positions 1 to 6 are slots 44 to 49, so the compressor identifiers follow the order of the
    // slots there.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (TessivDefinition::getIdentifier (slots[(size_t) (1 + i)]), kCompressorParameterIds[i]);

    // Because of the swapped pair, the first control name belongs to slot 19 and the fourth to
    // slot 16.
    EXPECT_EQ (TessivDefinition::getIdentifier (slots[22]), kDynamicInputControlNames[0]);
    EXPECT_EQ (TessivDefinition::getIdentifier (slots[25]), kDynamicInputControlNames[3]);
}

TEST (TessivDefinition, FreshInstanceShowsTheTableToTheHost)
{
    Vesk_templateAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 50);

    // What the host sees, against the table the test host checks the built binaries with.
    juce::StringArray lines;
    juce::File (SONAPLEX_HOST_PARAMETER_TABLE).readLines (lines);
    // Blank lines go first, so that the line removed next is really the heading and the 50 rows
    // are left.
    lines.removeEmptyStrings();
    lines.removeRange (0, 1); // the heading comment
    ASSERT_EQ (lines.size(), 50);

    for (const auto& line : lines)
    {
        // A row reads index, name, minimum, maximum, default, skew. No quote characters are given,
        // so a comma inside a name would split it and stop the test at the field count.
        const auto fields = juce::StringArray::fromTokens (line, ",", "");
        ASSERT_EQ (fields.size(), 6) << line;
        const auto index = fields[0].getIntValue();
        // The index comes from the file, so it is range-checked before it is used to look up a
        // parameter.
        ASSERT_TRUE (juce::isPositiveAndBelow (index, 50)) << line;
        auto* parameter = parameters[index];
        EXPECT_EQ (parameter->getName (100), fields[1]) << line;
        const auto* r = processor.getParameterDatabase().getRepresentation (index);
        ASSERT_NE (r, nullptr) << line;
        EXPECT_FLOAT_EQ (r->minimum, fields[2].getFloatValue()) << line;
        EXPECT_FLOAT_EQ (r->maximum, fields[3].getFloatValue()) << line;
        EXPECT_FLOAT_EQ (r->skew, fields[5].getFloatValue()) << line;
        // The host works with values from 0 to 1, so the default is mapped back to the parameter's
        // own range before comparing. The tolerance covers rounding on the way there and back.
        EXPECT_NEAR (r->fromNormalised (parameter->getDefaultValue()), fields[4].getFloatValue(), 1e-3f) << line;
        // A new instance must also start at its defaults, not just report them.
        EXPECT_NEAR (r->fromNormalised (parameter->getValue()), fields[4].getFloatValue(), 1e-3f) << line;
    }

    struct Case
    {
        int slot;
        double storeValue;
    };

    // The store holds values in the parameter's own units, not normalised ones, as -5.8 and 100.0
    // show.
    for (const auto& c : {Case{28, -5.8}, Case{46, 0.5}, Case{49, 100.0}})
        EXPECT_NEAR ((double) processor.getStore().getParameterValue (c.slot).getValue(), c.storeValue, 1e-6) << c.slot;

    EXPECT_EQ (parameters[44]->getName (100), "Compressor Threshold");
    EXPECT_FLOAT_EQ (processor.getParameterDatabase().getRepresentation (46)->skew, 0.12f);
}

TEST (TessivDefinition, HostHalfwayValuesFollowTheSkews)
{
    Vesk_templateAudioProcessor processor;
    auto& database = processor.getParameterDatabase();
    // Written as literals, these midpoints catch a range or skew that was changed in the
    // definition and the table file alike.
    EXPECT_FLOAT_EQ (database.getRepresentation (17)->fromNormalised (0.5f), 0.0f);
    EXPECT_FLOAT_EQ (database.getRepresentation (18)->fromNormalised (0.5f), 0.25f);
}

TEST (TessivDefinition, WritesTheTopBarMainViewAndHiddenWindows)
{
    Vesk_templateAudioProcessor processor;
    auto& store = processor.getStore();
    const auto definition = store.getDefinition();
    ASSERT_EQ (definition.getNumChildren(), 13);

    const char* names[] = {"TOPLINE", "ui_holder_viewport", "Preset Save Dialog", "Main Preset Manager", "About Window", "Library Loading Dialog", "Delete Library Dialog", "Library Path Changer", "Single Library Path Changer", "Corpusmaker Missing Dialog", "Missing Database Window", "Version Window", "Version Unavailable Window"};

    for (int i = 0; i < 13; ++i)
    {
        const auto object = definition.getChild (i);
        EXPECT_EQ (object.getProperty ("name").toString(), names[i]);
        const auto gui = object.getChildWithName ("gui");
        EXPECT_EQ (gui.getProperty ("component_id").toString(), names[i]);
        // An object without the property counts as shown. The first two may leave it out, while
        // the ones from index 2 on must carry it set to false.
        EXPECT_EQ (gui.hasProperty ("visible") && !(bool) gui.getProperty ("visible"), i >= 2) << names[i];
    }

    // The main view fills the editor below the top bar.
    const auto bounds = juce::RelativeRectangle (findObject (store, "ui_holder_viewport").getChildWithName ("gui").getProperty ("bounds").toString());
    // No scope is passed, so there is no parent to measure against and only the top edge is
    // checked.
    EXPECT_EQ (bounds.resolve (nullptr).getY(), 25.0f);

    const auto legal = TessivDefinition::getLegalText();
    // The last four characters of __DATE__ are the year of compilation.
    EXPECT_TRUE (legal.contains (juce::String (__DATE__).getLastCharacters (4)));

    for (const auto* window : {"About Window", "Missing Database Window", "Version Window", "Version Unavailable Window"})
        EXPECT_EQ (findObject (store, window).getChildWithName ("gui").getProperty ("text").toString(), legal) << window;

    EXPECT_FALSE (findObject (store, "Library Path Changer").getChildWithName ("gui").hasProperty ("text"));

    // The 50 bindings sit on the main view, in binding order.
    const auto attributes = findObject (store, "ui_holder_viewport").getChildWithName ("attributes");
    ASSERT_EQ (attributes.getNumChildren(), 50);
    // Child order follows the slot list: child 1 is slot 44 and child 49 is slot 31, which is why
    // the last binding path contains 31.
    EXPECT_EQ (attributes.getChild (0).getType().toString(), "MasterDryWet");
    EXPECT_EQ (attributes.getChild (1).getType().toString(), "Compressor_threshold");
    EXPECT_EQ (attributes.getChild (49).getType().toString(), "Threshold3");
    EXPECT_EQ (attributes.getChild (49).getProperty ("binding").toString(), "/current/params/31/value[value]");
}

TEST (TessivDefinition, TheTestHostsTableMatchesTheDefinition)
{
    juce::StringArray lines;
    juce::File (SONAPLEX_HOST_PARAMETER_TABLE).readLines (lines);
    lines.removeEmptyStrings();
    lines.removeRange (0, 1); // the heading comment
    ASSERT_EQ (lines.size(), 50);

    for (const auto& slot : TessivDefinition::getParameterSlots())
    {
        // Rows are picked by slot index while the loop runs in binding order, so the second pass
        // reads row 44. This needs the file sorted by index, which the check on the first field
        // confirms.
        const auto fields = juce::StringArray::fromTokens (lines[slot.index], ",", "");
        ASSERT_EQ (fields.size(), 6) << slot.index;
        EXPECT_EQ (fields[0].getIntValue(), slot.index);
        EXPECT_EQ (fields[1], slot.name);
        EXPECT_FLOAT_EQ (fields[2].getFloatValue(), slot.minimum);
        EXPECT_FLOAT_EQ (fields[3].getFloatValue(), slot.maximum);
        EXPECT_FLOAT_EQ (fields[4].getFloatValue(), slot.defaultValue);
        EXPECT_FLOAT_EQ (fields[5].getFloatValue(), slot.skew);
    }
}
