/*
 * Tests how the configuration target fills in custom preset data when a state is applied. States
 * are built by hand or loaded from a preset file, handed to the target, and read back from the
 * live store. Nodes that are present gain their missing or empty properties, stored values stay,
 * and absent nodes are not created. The last test runs the same completion through a preset file,
 * an A/B recall and a host restore.
 */
#include <Source/SonaplexProConfigurationTarget.h>

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_plugin/presets/ConfigurationTargetList.h>
#include <vesk_plugin/presets/DataFolders.h>
#include <vesk_plugin/store/Store.h>

#include <TestEnvironment.h>
#include <gtest/gtest.h>

namespace
{
// Writes nothing into the store, so the nodes the tests read back come from the states they apply.
class EmptyDefinition : public vesk::StoreDefinitionInitalizer
{
public:
    void initialise (vesk::Store&) override {}
};

struct SonaplexProConfigurationTargetTest : ::testing::Test
{
    // Members are built in declaration order, so the temp folder, router, target list and fifo
    // exist before the store and target that take them. Keep that order when adding members.
    SonaplexProConfigurationTargetTest()
        : fifo (16384)
        , store (std::make_unique<EmptyDefinition>(), fifo, temp.get().getChildFile ("settings.dat"))
        , target (router, &store, &targets)
    {
    }

    // The body runs before any member is destroyed, so jobs still pending run while the store and
    // target exist. The preset folder is not taken from the temp folder and is therefore deleted
    // separately.
    ~SonaplexProConfigurationTargetTest() override
    {
        fifo.enabled = false;
        fifo.runPending();
        userPresets.deleteRecursively();
    }

    /** A state whose custom data holds the given nodes (type -> properties). */
    static juce::ValueTree makeState (std::initializer_list<std::pair<const char*, juce::NamedValueSet>> nodes)
    {
        juce::ValueTree state ("current");
        juce::ValueTree custom ("customPresetData");
        // Nests the nodes as current, other, customPresetData, the same path that liveNode walks.
        // An entry with no properties, such as libraryDataTree2 with {}, becomes an empty node,
        // which is still present.
        state.getOrCreateChildWithName ("other", nullptr).appendChild (custom, nullptr);

        for (const auto& [type, properties] : nodes)
        {
            juce::ValueTree node (type);

            for (const auto& p : properties)
                node.setProperty (p.name, p.value, nullptr);

            custom.appendChild (node, nullptr);
        }

        return state;
    }

    // The result is a handle to the store's own node, not a copy, so changing it changes the live
    // state. If a step of the path is missing, the result is an invalid tree.
    juce::ValueTree liveNode (const char* type)
    {
        return store.getCurrent().getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (type);
    }

    sonaplex::test::ScopedTempFolder temp;
    vesk::MessageRouter router;
    vesk::ConfigurationTargetList targets;
    vesk::JobFifo fifo;
    vesk::Store store;
    SonaplexProConfigurationTarget target;
    juce::File userPresets = vesk::getUserDataFolder().getChildFile ("Library");
};

juce::NamedValueSet props (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    juce::NamedValueSet set;

    for (const auto& [name, value] : values)
        set.set (name, value);

    return set;
}

TEST_F (SonaplexProConfigurationTargetTest, CompletesMissingAndEmptyPropertiesOfPresentNodesOnly)
{
    // The four nodes cover one case each: no properties at all, a property present but empty, a
    // stored "0", and a stored number.
    const auto state = makeState ({{"libraryDataTree2", {}},
                                   {"VoiceControlsTree0", props ({{"pRESPONSE_TIME", ""}})},
                                   {"NonAutomatableParamTree", props ({{"AUTO_GAIN", "0"}})},
                                   {"ActiveVoiceIndexTree", props ({{"pACTIVE_VOICE_INDEX", 3}})}});
    ASSERT_TRUE (target.setDataInPlugin (state).wasOk());
    // Trees compare equal only when they share the same underlying data, so this shows that the
    // store took over this very tree and not a copy.
    EXPECT_EQ (store.getCurrent(), state);

    const struct
    {
        const char* node;
        const char* property;
        const char* expected;
    } cases[] = {
        {"libraryDataTree2", "pLIBRARY_PATH", "no file loaded"},
        {"libraryDataTree2", "pDATABASE_NAME", "no database loaded"},
        {"libraryDataTree2", "pPLAY_SAMPLE_STATE", "no file loaded"},
        {"libraryDataTree2", "pSAMPLE_START_AND_END_POS", "no database loaded"},
        {"libraryDataTree2", "pNUM_SAMPLES_IN_DATABASE", "0"},
        {"libraryDataTree2", "p_IS_LOADING_LIBRARY", "0"},
        {"libraryDataTree2", "pLIBRARY_SOUNDS_IDENTITY", ""},
        {"VoiceControlsTree0", "pRESPONSE_TIME", "0"},
        {"VoiceControlsTree0", "p_TRANSIENT_ENGINE_IS_ON", "1"},
        {"NonAutomatableParamTree", "ON_OFF", "1"},
        {"NonAutomatableParamTree", "AUTO_GAIN", "0"},
        {"NonAutomatableParamTree", "pButtonStateDynamicInputOn", "0"},
        {"NonAutomatableParamTree", "voiceTabIndex_3", "0"},
        {"ActiveVoiceIndexTree", "pACTIVE_VOICE_INDEX", "3"},
    };

    for (const auto& c : cases)
    {
        // Presence is checked on its own because a missing property also reads as an empty string,
        // which is the expected value of pLIBRARY_SOUNDS_IDENTITY.
        ASSERT_TRUE (liveNode (c.node).hasProperty (c.property)) << c.node << "." << c.property;
        EXPECT_EQ (liveNode (c.node).getProperty (c.property).toString(), c.expected) << c.node << "." << c.property;
    }

    // Never completed, and missing nodes stay missing.
    EXPECT_FALSE (liveNode ("libraryDataTree2").hasProperty ("pCURRENT_SAMPLERATE"));
    EXPECT_FALSE (liveNode ("VoiceControlsTree0").hasProperty ("p_MAIN_ENGINE_IS_ON"));
    // Seven matches the libraryDataTree2 rows in the table above, so no further property was
    // added.
    EXPECT_EQ (liveNode ("libraryDataTree2").getNumProperties(), 7);
    EXPECT_FALSE (liveNode ("VisualiserVisibilityTree").isValid());
    EXPECT_FALSE (liveNode ("libraryDataTree0").isValid());
}

TEST_F (SonaplexProConfigurationTargetTest, StoredZeroesStayAndAStateWithoutCustomDataIsAppliedUnchanged)
{
    // The text "0" is a stored value, not an empty one, so it must not turn into the ON_OFF
    // default of "1". The boolean true reads back as "1".
    ASSERT_TRUE (target.setDataInPlugin (makeState ({{"NonAutomatableParamTree", props ({{"ON_OFF", "0"}})}, {"VisualiserVisibilityTree", props ({{"pSCOPE_IS_VISIBLE", true}})}})).wasOk());
    EXPECT_EQ (liveNode ("NonAutomatableParamTree").getProperty ("ON_OFF").toString(), "0");
    EXPECT_EQ (liveNode ("VisualiserVisibilityTree").getProperty ("pSCOPE_IS_VISIBLE").toString(), "1");

    // This state has no "other" child at all. Applying it replaces the previous state, so the
    // custom data from the first call is gone and none is made in its place.
    juce::ValueTree bare ("current");
    bare.setProperty ("kept", "yes", nullptr);
    ASSERT_TRUE (target.setDataInPlugin (bare).wasOk());
    EXPECT_EQ (store.getCurrent().getProperty ("kept").toString(), "yes");
    EXPECT_FALSE (store.getCurrent().getChildWithName ("other").getChildWithName ("customPresetData").isValid());
}

TEST_F (SonaplexProConfigurationTargetTest, PresetFilesAlternatesAndHostRestoreAllCompleteTheData)
{
    // Building the target with the list was enough to make it available under this tag, which the
    // host restore below relies on.
    EXPECT_EQ (targets.findByInstanceTag ("plugin_presets"), &target);

    // A preset written before the library properties existed.
    const auto root = target.getSuperRoot()->getFirstRoot();
    // Its folder is there, as the file is: a target alone makes none (an instance's opening does).
    root->createFolderStructure();
    ASSERT_TRUE (root->getChild ("Old.preset")->write ("<current><other><customPresetData><libraryDataTree1/></customPresetData></other></current>").wasOk());
    ASSERT_TRUE (target.loadPreset (root->getChild ("Old.preset")).wasOk());
    EXPECT_EQ (liveNode ("libraryDataTree1").getProperty ("pLIBRARY_PATH").toString(), "no file loaded");

    // A/B: a snapshot taken, its library node emptied, then recalled.
    target.storeAlternate ("A");
    // This empties the node in the live store itself, so the value checked after the recall can
    // only have come from the recall.
    liveNode ("libraryDataTree1").removeAllProperties (nullptr);
    target.recallAlternate ("A");
    EXPECT_EQ (liveNode ("libraryDataTree1").getProperty ("pDATABASE_NAME").toString(), "no database loaded");

    // Host restore goes through the same operation.
    vesk::applyDataToTarget (*targets.findByInstanceTag ("plugin_presets"), makeState ({{"VoiceControlsTree3", {}}}));
    // The state held only an empty node, so this value was filled in while it was applied. Node 3
    // gets the same default as node 0 in the first test.
    EXPECT_EQ (liveNode ("VoiceControlsTree3").getProperty ("p_TRANSIENT_ENGINE_IS_ON").toString(), "1");
}
} // namespace
