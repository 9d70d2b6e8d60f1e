#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace vesk::test
{
namespace
{
    // Changes a control makes in the store: its editor is open, and holds the processor (as
    // TolvanePluginEditor does) while the tests run.
    struct ParameterDatabaseTest : ::testing::Test
    {
        EngineLog log;
        TestProcessor processor{log};
        PluginParameterDatabase& database = processor.getParameterDatabase();
        const PluginParameterDatabase::ProcessorHold editorOpen{database};

        juce::AudioProcessorParameter& host (int n) { return *processor.getParameters()[n]; }
    };
} // namespace

TEST_F (ParameterDatabaseTest, HostSeesFiftyParametersWithNamesAndDefaults)
{
    ASSERT_EQ (processor.getParameters().size(), numHostParameters);
    EXPECT_EQ (host (0).getName (100), "Gain");
    EXPECT_EQ (host (HostTestDefinition::undefinedSlot).getName (100), "Unused Parameter");
    EXPECT_EQ (host (HostTestDefinition::undefinedSlot).getDefaultValue(), 0.0f);
    EXPECT_NEAR (host (0).getDefaultValue(), 40.0f / 60.0f, 1e-6f);
    // -35..0, default -5.8, skew 5: (29.2 / 35) ^ 5.
    EXPECT_NEAR (host (2).getDefaultValue(), std::pow (29.2 / 35.0, 5.0), 1e-4);
    EXPECT_NEAR (host (2).getDefaultValue(), 0.404f, 1e-3f);
    EXPECT_EQ (host (0).getName (3), "Gai");
}

TEST_F (ParameterDatabaseTest, HostValuesConvertWithRangeAndSkew)
{
    struct Case
    {
        int slot;
        float normalised;
        double real;
    };

    const Case cases[] = {
        {0, 0.25f, -45.0},  // -60..0 linear
        {1, 0.25f, 0.0625}, // 0..1 skew 0.5
        {1, 0.0f, 0.0},     // 0 gives the minimum
        {3, 1.0f, 100.0},
    };

    for (const auto& c : cases)
    {
        host (c.slot).setValue (c.normalised);
        processSilence (processor);
        EXPECT_NEAR (database.getParameterTable()[c.slot].audioValue->load(), c.real, 1e-4) << "slot " << c.slot;
        EXPECT_NEAR (host (c.slot).getValue(), c.normalised, 1e-6f) << "slot " << c.slot;
    }
}

// LV2 hosts describe, show and automate a ranged parameter in the units of its range: each slot's
// range is its real one with its skew, and a real value taken in through it lands as the same
// value set through the slot's normalised one.
TEST_F (ParameterDatabaseTest, HostParametersCarryTheRealRangeDefaultAndSkew)
{
    struct Case
    {
        int slot;
        float minimum, maximum, defaultValue, skew, real;
    };

    const Case cases[] = {
        {0, -60.0f, 0.0f, -20.0f, 1.0f, -45.0f},
        {1, 0.0f, 1.0f, 0.5f, 0.5f, 0.0625f},
        {2, -35.0f, 0.0f, -5.8f, 5.0f, -12.5f},
        {3, 0.0f, 100.0f, 100.0f, 1.0f, 37.0f},
        {HostTestDefinition::undefinedSlot, 0.0f, 1.0f, 0.0f, 1.0f, 0.3f},
    };

    for (const auto& c : cases)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&host (c.slot));
        ASSERT_NE (ranged, nullptr) << "slot " << c.slot;
        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, c.minimum) << "slot " << c.slot;
        EXPECT_EQ (range.end, c.maximum) << "slot " << c.slot;
        EXPECT_EQ (range.skew, c.skew) << "slot " << c.slot;
        EXPECT_EQ (range.interval, 0.0f) << "slot " << c.slot;
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.defaultValue, 1e-5f * (c.maximum - c.minimum)) << "slot " << c.slot;

        // The value an LV2 host sends, through the wrapper's conversion.
        const auto normalised = ranged->convertTo0to1 (c.real);
        EXPECT_EQ (normalised, database.getRepresentation (c.slot)->toNormalisedClamped (c.real)) << "slot " << c.slot;
        host (c.slot).setValue (normalised);
        processSilence (processor);
        EXPECT_NEAR (database.getParameterTable()[c.slot].audioValue->load(), c.real, 1e-5f * (c.maximum - c.minimum)) << "slot " << c.slot;
        // The value the wrapper reports back to the host.
        EXPECT_NEAR (ranged->convertFrom0to1 (host (c.slot).getValue()), c.real, 1e-5f * (c.maximum - c.minimum)) << "slot " << c.slot;
    }

    // Values past the ends are held at them.
    const auto* threshold = dynamic_cast<juce::RangedAudioParameter*> (&host (2));
    EXPECT_EQ (threshold->convertTo0to1 (-50.0f), 0.0f);
    EXPECT_EQ (threshold->convertTo0to1 (3.0f), 1.0f);
    EXPECT_EQ (threshold->convertFrom0to1 (1.5f), 0.0f);
}

TEST_F (ParameterDatabaseTest, AudioValueChangesOnlyInTheNextBlock)
{
    processSilence (processor);
    host (0).setValue (0.5f);
    EXPECT_FLOAT_EQ (database.getParameterTable()[0].audioValue->load(), -20.0f);
    processSilence (processor);
    EXPECT_FLOAT_EQ (database.getParameterTable()[0].audioValue->load(), -30.0f);
}

TEST_F (ParameterDatabaseTest, HostBoundaryClampsAndIgnoresNaN)
{
    host (0).setValue (0.5f);
    host (0).setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (host (0).getValue(), 0.5f);

    host (0).setValue (7.0f);
    EXPECT_FLOAT_EQ (host (0).getValue(), 1.0f);
    host (0).setValue (-3.0f);
    EXPECT_FLOAT_EQ (host (0).getValue(), 0.0f);

    // A store value above the maximum never reaches the host above 1.
    processor.setStoreValue (3, 250.0);
    EXPECT_FLOAT_EQ (host (3).getValue(), 1.0f);
    processor.setStoreValue (3, -5.0);
    EXPECT_FLOAT_EQ (host (3).getValue(), 0.0f);

    // Out-of-range indices are ignored.
    database.setParameter (numHostParameters, 0.5f);
    database.setParameter (-1, 0.5f);
    EXPECT_EQ (database.getParameter (numHostParameters), 0.0f);
}

TEST_F (ParameterDatabaseTest, NormalisationKeepsItsUnclampedEdgeCase)
{
    // The conversion itself leaves values above the maximum above 1; only the host boundary clamps.
    const auto* r = database.getRepresentation (3);
    EXPECT_GT (r->toNormalised (150.0), 1.0f);
    EXPECT_EQ (r->toNormalised (-10.0), 0.0f);
}

TEST_F (ParameterDatabaseTest, TimerWritesHostValuesIntoTheStoreOnceWithoutEcho)
{
    HostListener listener (processor);
    host (0).setValue (0.25f);
    listener.take();

    processor.flushHostValues();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -45.0);
    EXPECT_TRUE (listener.take().empty()) << "the store write was echoed to the host";

    // Values that already agree are not written again.
    int writes = 0;
    struct Counter : juce::ValueTree::Listener
    {
        int& count;
        explicit Counter (int& c)
            : count (c)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    } counter (writes);

    auto params = processor.getStore().getParamsNode();
    params.addListener (&counter);
    processor.flushHostValues();
    params.removeListener (&counter);
    EXPECT_EQ (writes, 0);
}

TEST_F (ParameterDatabaseTest, ControlChangeReachesHostInsideAGesture)
{
    HostListener listener (processor);
    processor.setStoreValue (0, -30.0);

    const auto events = listener.take();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, HostListener::Event::Kind::begin);
    EXPECT_EQ (events[1].kind, HostListener::Event::Kind::value);
    EXPECT_FLOAT_EQ (events[1].value, 0.5f);
    EXPECT_EQ (events[2].kind, HostListener::Event::Kind::end);

    // While a control holds a gesture open, only the value goes out.
    processor.getParameterGestures().setOpen (0, true);
    processor.setStoreValue (0, -15.0);
    const auto during = listener.take();
    ASSERT_EQ (during.size(), 1u);
    EXPECT_EQ (during[0].kind, HostListener::Event::Kind::value);
    processor.getParameterGestures().setOpen (0, false);
}

TEST_F (ParameterDatabaseTest, ControlWriteIsRecordedWithoutRoundingDrift)
{
    // A value whose trip through the normalised form and back would not come home exactly.
    const double written = -3.3333333;
    processor.setStoreValue (2, written);
    processor.flushHostValues();
    EXPECT_DOUBLE_EQ (processor.storeValue (2), written);
    EXPECT_DOUBLE_EQ (database.getHostValue (2), written);
}

TEST_F (ParameterDatabaseTest, OnlyValueChangesOfSlotNodesReachTheHost)
{
    HostListener listener (processor);
    auto params = processor.getStore().getParamsNode();

    params.getChildWithName ("3").getChildWithName ("metadata").setProperty ("max", 5.0, nullptr);
    EXPECT_TRUE (listener.take().empty());

    // Nodes whose names are not slot numbers are ignored.
    for (const auto* name : {"50", "-1", "07", "x", "3.0", " 3", "999999999999"})
    {
        auto valueNode = params.getOrCreateChildWithName (name, nullptr).getOrCreateChildWithName ("value", nullptr);
        listener.take(); // adding children reads the whole table again
        valueNode.setProperty ("value", 0.5, nullptr);
        EXPECT_TRUE (listener.take().empty()) << name;
    }

    processor.setStoreValue (3, 50.0);
    EXPECT_FALSE (listener.take().empty());
}

// A change that starts in the store reaches the host from the message thread only while the
// processor is known alive there (an editor holds it) and the wrapper takes news from that thread
// without racing its own flags: never under LV2. Else the audio thread's next block tells it.
TEST (ParameterDatabaseTelling, AStoreChangeIsToldOnTheMessageThreadOnlyWhileHeldThereAndNeverUnderLv2)
{
    struct Case
    {
        juce::AudioProcessor::WrapperType wrapper;
        bool held, toldOnTheMessageThread;
    };
    const Case cases[] = {{juce::AudioProcessor::wrapperType_VST3, true, true},
                          {juce::AudioProcessor::wrapperType_VST3, false, false},
                          {juce::AudioProcessor::wrapperType_LV2, true, false},
                          {juce::AudioProcessor::wrapperType_LV2, false, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wrapper == juce::AudioProcessor::wrapperType_LV2 ? "LV2" : "VST3") + (c.held ? ", held" : ", not held"));
        EngineLog log;
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        TestProcessor processor (log);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        HostListener listener (processor);
        processSilence (processor); // the first block tells every value
        listener.take();

        {
            std::optional<PluginParameterDatabase::ProcessorHold> hold;
            if (c.held)
                hold.emplace (processor.getParameterDatabase());
            processor.setStoreValue (3, 40.0);
        }

        const auto atChange = listener.take();
        juce::Thread::ThreadID audioThread = nullptr;
        std::thread ([&]
                     {
                         audioThread = juce::Thread::getCurrentThreadId();
                         processSilence (processor); })
            .join();
        const auto inNextBlock = listener.take();

        const auto& told = c.toldOnTheMessageThread ? atChange : inNextBlock;
        EXPECT_TRUE ((c.toldOnTheMessageThread ? inNextBlock : atChange).empty());
        ASSERT_FALSE (told.empty());
        EXPECT_EQ (told.back().index, 3);
        EXPECT_EQ (told.back().thread, c.toldOnTheMessageThread ? juce::MessageManager::getInstance()->getCurrentMessageThread() : audioThread);
    }
}

TEST (ParameterSlotNames, OnlyPlainDecimalsInRangeAreSlots)
{
    struct Case
    {
        const char* name;
        int slot;
    };

    const Case cases[] = {{"0", 0}, {"7", 7}, {"49", 49}, {"50", -1}, {"07", -1}, {"-1", -1}, {"", -1}, {"1e1", -1}, {"12a", -1}, {"+4", -1}, {"100", -1}};

    for (const auto& c : cases)
    {
        const auto slot = parseParameterSlot (c.name);
        EXPECT_EQ (slot.value_or (-1), c.slot) << "'" << c.name << "'";
    }
}

TEST_F (ParameterDatabaseTest, HostChangesAreNeverLostWhenManyArriveBetweenBlocks)
{
    // Far more changes than any job queue holds, with no block in between.
    for (int round = 0; round < 2000; ++round)
        for (int n = 0; n < numHostParameters; ++n)
            host (n).setValue ((float) ((round + n) % 101) / 100.0f);

    processSilence (processor);

    for (int n = 0; n < numHostParameters; ++n)
    {
        const auto expected = (float) ((1999 + n) % 101) / 100.0f;
        const auto* r = database.getRepresentation (n);
        EXPECT_NEAR (database.getParameterTable()[n].audioValue->load(), r->fromNormalised (expected), 1e-4f) << "slot " << n;
    }

    EXPECT_EQ (processor.getJobQueues().parameterJobs.getNumDroppedJobs(), 0u);
}

// A preset load replaces the whole current tree, which adds a node per slot and more under the
// params: the host hears each value that changed once, in a gesture of its own, and of the rest
// nothing.
TEST_F (ParameterDatabaseTest, ReplacingCurrentTellsEachChangedValueOnceInAGestureAndNothingElse)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, double>> valuesBefore, replacedValues;
        bool hasParams;
        std::vector<std::pair<int, float>> told;
    };

    const Case cases[] = {
        {"the same values", {}, {}, true, {}},
        {"one value changed", {}, {{0, -6.0}}, true, {{0, 0.9f}}},
        {"three values changed, one to what it was", {}, {{0, -30.0}, {1, 1.0}, {2, -35.0}, {3, 100.0}}, true, {{0, 0.5f}, {1, 1.0f}, {2, 0.0f}}},
        {"no params: the defaults", {{1, 0.5}, {2, (double) database.getRepresentation (2)->defaultValue}, {3, 50.0}}, {}, false, {{0, 40.0f / 60.0f}, {3, 1.0f}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& [slot, value] : c.valuesBefore)
            processor.setStoreValue (slot, value);

        auto replacement = processor.getStore().getCurrentCopy();
        auto params = replacement.getChildWithName ("params");
        for (const auto& [slot, value] : c.replacedValues)
            params.getChildWithName (juce::String (slot)).getChildWithName ("value").setProperty ("value", value, nullptr);
        if (!c.hasParams)
            replacement.removeChild (params, nullptr);

        HostListener listener (processor);
        processor.getStore().replaceCurrent (replacement);
        const auto events = listener.take();

        std::vector<HostListener::Event> expected;
        for (const auto& [slot, value] : c.told)
        {
            expected.push_back ({HostListener::Event::Kind::begin, slot, 0.0f});
            expected.push_back ({HostListener::Event::Kind::value, slot, value});
            expected.push_back ({HostListener::Event::Kind::end, slot, 0.0f});
        }

        auto describe = [] (const std::vector<HostListener::Event>& list)
        {
            juce::String text;
            for (const auto& e : list)
                text << (e.kind == HostListener::Event::Kind::value ? "value " : e.kind == HostListener::Event::Kind::begin ? "begin "
                                                                                                                            : "end ")
                     << e.index << (e.kind == HostListener::Event::Kind::value ? " " + juce::String (e.value) : juce::String()) << "; ";
            return text;
        };

        const auto isExpected = events.size() == expected.size() && std::equal (events.begin(), events.end(), expected.begin(), [] (const auto& a, const auto& b)
                                                                                { return a.kind == b.kind && a.index == b.index && std::abs (a.value - b.value) < 1e-5f; });
        EXPECT_TRUE (isExpected) << "heard: " << describe (events) << "\nnot: " << describe (expected);

        for (const auto& [slot, value] : c.told)
            EXPECT_NEAR (host (slot).getValue(), value, 1e-5f) << "slot " << slot;
    }
}

TEST_F (ParameterDatabaseTest, EngineRecordsStartAtTheStoreValues)
{
    const auto* table = database.getParameterTable();
    EXPECT_FLOAT_EQ (table[0].current, -20.0f);
    EXPECT_FLOAT_EQ (table[0].smoothed, -20.0f);
    EXPECT_EQ (table[0].representation->name, "Gain");
    EXPECT_FLOAT_EQ (table[3].audioValue->load(), 100.0f);
}
} // namespace vesk::test
