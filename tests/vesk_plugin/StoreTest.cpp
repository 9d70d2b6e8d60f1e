#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using vesk::test::StoreFixture;

TEST (Store, RootHasItsChildrenInOrderAndCurrentHoldsEveryBoundDefault)
{
    StoreFixture f;
    const auto root = f.store.getRoot();

    juce::StringArray types;

    for (const auto& c : root)
        types.add (c.getType().toString());

    EXPECT_EQ (types.joinIntoString (","), "current,config,definition,status,alternate,parameter_info");

    const auto params = f.store.getCurrent().getChildWithName ("params");
    EXPECT_DOUBLE_EQ ((double) params.getChildWithName ("0").getChildWithName ("value").getProperty ("value"), 0.5);
    EXPECT_DOUBLE_EQ ((double) params.getChildWithName ("3").getChildWithName ("value").getProperty ("value"), 0.0);
    EXPECT_EQ (params.getChildWithName ("3").getChildWithName ("metadata").getProperty ("name").toString(), "Gain");
    EXPECT_DOUBLE_EQ ((double) f.store.getCurrent().getChildWithName ("other").getChildWithName ("level").getProperty ("value"), 0.25);
}

TEST (Store, ReplaceCurrentMovesWatchersAndRestoresParameterNodes)
{
    StoreFixture f;
    vesk::ValueTreeFixation level (vesk::ValueTreePath (f.store.getRoot(), "/current/other/level[value]"));
    vesk::ValueTreeFixation missing (vesk::ValueTreePath (f.store.getRoot(), "/current/plugin/only"));

    juce::ValueTree loaded ("current");
    juce::ValueTree params ("params");
    juce::ValueTree slot ("0");
    juce::ValueTree value ("value");
    value.setProperty ("value", 0.9, nullptr);
    slot.appendChild (value, nullptr);
    params.appendChild (slot, nullptr);
    loaded.appendChild (params, nullptr);

    std::vector<juce::String> order;
    level.getCallbacks().onParentChanged.add ([&]
                                              { order.push_back ("parent"); });

    f.store.replaceCurrent (loaded);

    EXPECT_EQ (f.store.getCurrent(), loaded);
    EXPECT_EQ (f.store.getRoot().getChild (f.store.getRoot().getNumChildren() - 1), loaded);
    EXPECT_EQ (level.getNode().getParent().getParent(), loaded);
    EXPECT_EQ (missing.getNode().getParent().getParent(), loaded);
    EXPECT_EQ (order.size(), 1u);

    // The loaded value stays; the slot the tree lacked gets its default and metadata.
    EXPECT_DOUBLE_EQ ((double) f.store.getParameterValue (0).getValue(), 0.9);
    EXPECT_TRUE (slot.getChildWithName ("metadata").isValid());
    EXPECT_DOUBLE_EQ ((double) f.store.getParameterValue (3).getValue(), 0.0);
}

TEST (Store, ParameterValueOfAMissingSlotCreatesOnlyParams)
{
    StoreFixture f;
    auto current = f.store.getCurrent();
    current.removeChild (current.getChildWithName ("params"), nullptr);

    const auto v = f.store.getParameterValue (17);
    EXPECT_TRUE (v.getValue().isVoid());
    EXPECT_TRUE (current.getChildWithName ("params").isValid());
    EXPECT_EQ (current.getChildWithName ("params").getNumChildren(), 0);
}

TEST (Store, ConfigValuesAreReadableWithoutAStoreReference)
{
    EXPECT_TRUE (vesk::getConfigValue ("library_directory").isVoid());

    StoreFixture f;
    f.store.getGlobalConfig().setValue ("library_directory", "/somewhere");
    EXPECT_EQ (vesk::getConfigValue ("library_directory").toString(), "/somewhere");
}
} // namespace
