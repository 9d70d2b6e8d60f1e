#include "HostTestSupport.h"
#include "StoreTestSupport.h"

#include <vesk_plugin/store/StateChangeNews.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <MessagePump.h>
#include <WaitLimit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace
{
using vesk::test::StoreFixture;

/** A store with its news counted; the news waiting is told once the message loop has run. */
struct Heard
{
    Heard()
        : news (f.store, [this]
                { ++told; })
    {
    }

    int toldAfterTheLoop()
    {
        sonaplex::test::pumpMessages (20);
        return told;
    }

    StoreFixture f;
    int told = 0;
    vesk::StateChangeNews news;
};

juce::ValueTree other (vesk::Store& store)
{
    return store.getCurrent().getChildWithName ("other");
}

juce::ValueTree presetTree()
{
    juce::ValueTree loaded ("current");
    loaded.getOrCreateChildWithName ("other", nullptr).setProperty ("level", 0.75, nullptr);
    return loaded;
}

TEST (StateChangeNews, EachChangeOfTheSavedStateItsParametersIncludedIsNewsAndNothingElseIs)
{
    const struct
    {
        const char* name;
        std::function<void (vesk::Store&)> change;
        int told;
    } cases[] = {
        {"a value of the plug-in's own data", [] (vesk::Store& s)
         { other (s).getChildWithName ("level").setProperty ("value", 0.8, nullptr); },
         1},
        {"a node with a value added to it", [] (vesk::Store& s)
         { other (s).appendChild (juce::ValueTree ("mute", {{"on", true}}), nullptr); },
         1},
        {"a node taken from it", [] (vesk::Store& s)
         { other (s).removeChild (other (s).getChildWithName ("level"), nullptr); },
         1},
        {"its nodes reordered", [] (vesk::Store& s)
         {
             other (s).appendChild (juce::ValueTree ("second", {{"on", true}}), nullptr);
             other (s).moveChild (1, 0, nullptr);
         },
         1},
        {"a value of \"current\" itself", [] (vesk::Store& s)
         { s.getCurrent().setProperty ("version", 2, nullptr); },
         1},
        {"\"current\" swapped for a preset's tree", [] (vesk::Store& s)
         { s.replaceCurrent (presetTree()); },
         1},
        // A parameter the user moves reaches the host as a parameter change too, which an LV2
        // host may take for no change of its session.
        {"a host parameter's value", [] (vesk::Store& s)
         { s.getParameterValue (3).setValue (12.0); },
         1},
        {"a host parameter's node added", [] (vesk::Store& s)
         { s.getParamsNode().appendChild (juce::ValueTree ("7", {{"x", 1}}), nullptr); },
         1},
        {"a host parameter's value written while quiet, as the host's own are", [] (vesk::Store& s)
         {
             const vesk::Store::QuietChanges quiet (s);
             s.getParameterValue (3).setValue (12.0);
         },
         0},
        {"the nodes of a path a watcher looks at, made empty", [] (vesk::Store& s)
         { vesk::ValueTreeFixation watcher (vesk::ValueTreePath (s.getRoot(), "/current/other/watched/here[value]")); },
         0},
        {"the settings", [] (vesk::Store& s)
         { s.getRoot().getChildWithName ("config").setProperty ("RunTourOnOpen", 2, nullptr); },
         0},
        {"the status", [] (vesk::Store& s)
         { s.getStatus().setProperty ("loading", true, nullptr); },
         0},
        {"an A/B alternate stored", [] (vesk::Store& s)
         { s.getAlternate().appendChild (presetTree(), nullptr); },
         0},
        {"the definition", [] (vesk::Store& s)
         { s.getDefinition().setProperty ("shown", true, nullptr); },
         0},
        {"the saved state swapped in while quiet", [] (vesk::Store& s)
         {
             const vesk::Store::QuietChanges quiet (s);
             s.replaceCurrent (presetTree());
         },
         0},
        {"a value written in a quiet scope inside another", [] (vesk::Store& s)
         {
             const vesk::Store::QuietChanges outer (s);
             {
                 const vesk::Store::QuietChanges inner (s);
             }
             other (s).setProperty ("late", 1, nullptr);
         },
         0},
        {"a value written after the quiet scope ended", [] (vesk::Store& s)
         {
             {
                 const vesk::Store::QuietChanges quiet (s);
             }
             other (s).setProperty ("late", 1, nullptr);
         },
         1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Heard h;
        // What the store did as it was built is behind the loop too.
        ASSERT_EQ (h.toldAfterTheLoop(), 0);
        c.change (h.f.store);
        EXPECT_EQ (h.toldAfterTheLoop(), c.told);
        EXPECT_EQ (h.news.getNumTold(), c.told);
    }
}

TEST (StateChangeNews, ChangesBeforeTheLoopRunsAreToldOnceAndLaterOnesAgain)
{
    Heard h;
    auto level = other (h.f.store).getChildWithName ("level");

    // One user action writes several values; the host hears of it once, after the last.
    for (int i = 1; i <= 5; ++i)
        level.setProperty ("value", 0.1 * i, nullptr);

    EXPECT_EQ (h.told, 0) << "told from the loop, not from inside the change";
    EXPECT_EQ (h.toldAfterTheLoop(), 1);

    level.setProperty ("value", 0.9, nullptr);
    EXPECT_EQ (h.toldAfterTheLoop(), 2);
}

TEST (StateChangeNews, AFormerCurrentChangedAfterTheSwapIsNoNews)
{
    Heard h;
    auto former = h.f.store.getCurrent();
    {
        const vesk::Store::QuietChanges quiet (h.f.store);
        h.f.store.replaceCurrent (presetTree());
    }
    ASSERT_EQ (h.toldAfterTheLoop(), 0);

    former.getChildWithName ("other").setProperty ("stale", 1, nullptr);
    EXPECT_EQ (h.toldAfterTheLoop(), 0);
}

TEST (StateChangeNews, NewsNotYetToldWhenItGoesIsNeverTold)
{
    StoreFixture f;
    int told = 0;
    std::optional<vesk::StateChangeNews> news;
    news.emplace (f.store, [&]
                  { ++told; });

    other (f.store).getChildWithName ("level").setProperty ("value", 0.6, nullptr);
    news.reset();
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (told, 0);

    // Nor does it hear what comes after.
    other (f.store).getChildWithName ("level").setProperty ("value", 0.7, nullptr);
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (told, 0);
}
TEST (StateChangeNews, NewsIsUnheardUntilTheHostRunsOrSavesUnlessItHearsAtOnce)
{
    for (const auto hearsAtOnce : {false, true})
    {
        SCOPED_TRACE (hearsAtOnce ? "a host that hears at once" : "a host that hears from a block");
        Heard h;
        h.news.setHostHearsAtOnce (hearsAtOnce);
        auto level = other (h.f.store).getChildWithName ("level");
        EXPECT_FALSE (h.news.hasUnheardNews()) << "nothing told yet";

        // Changed, not yet told: nothing is unheard before the host was told.
        level.setProperty ("value", 0.2, nullptr);
        EXPECT_FALSE (h.news.hasUnheardNews());
        ASSERT_EQ (h.toldAfterTheLoop(), 1);
        EXPECT_EQ (h.news.hasUnheardNews(), !hearsAtOnce);

        // Heard on the audio thread, as a block that follows the telling hands it on.
        std::thread block ([&h]
                           { h.news.hostHeard(); });
        block.join();
        EXPECT_FALSE (h.news.hasUnheardNews());

        // A later change is unheard again until the host hears it.
        level.setProperty ("value", 0.3, nullptr);
        ASSERT_EQ (h.toldAfterTheLoop(), 2);
        EXPECT_EQ (h.news.hasUnheardNews(), !hearsAtOnce);
        h.news.hostHeard();
        EXPECT_FALSE (h.news.hasUnheardNews());
    }
}

/** Counts the processor's news of its state, and whether any came off the message thread. */
struct StateEars : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
        {
            ++news;
            offMessageThread += juce::MessageManager::getInstance()->isThisTheMessageThread() ? 0 : 1;
        }
    }

    int news = 0, offMessageThread = 0;
};

TEST (StateChangeNews, TheProcessorTellsItsHostOfTheUsersChangesButNotOfARestoreAndOnlyWhileItLives)
{
    vesk::test::EngineLog log;
    StateEars ears;
    auto processor = std::make_unique<vesk::test::TestProcessor> (log);
    processor->addListener (&ears);
    juce::MemoryBlock before;
    processor->getStateInformation (before);
    sonaplex::test::pumpMessages (20);
    ASSERT_EQ (ears.news, 0);

    // With no editor open (nor a host call under way) the message thread does not know the
    // processor alive, as the host deletes it on a thread of its own: the news reaches nobody.
    processor->getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).setProperty ("chosen", "unseen", nullptr);
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (ears.news, 0);

    // A setting of the plug-in's own, as its editor writes one while it is open.
    std::optional<vesk::TolvaneInstance::ProcessorInUse> editorOpen (std::in_place, processor->getInstance());
    processor->getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).setProperty ("chosen", "a library", nullptr);
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (ears.news, 1);

    // A host parameter the user moves in the editor, as a knob writes it.
    processor->getStore().getParameterValue (4).setValue (0.6);
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (ears.news, 2);

    // A restore from the host, and a value the host sets, are no news of the state.
    processor->setStateInformation (before.getData(), (int) before.getSize());
    processor->getParameters()[4]->setValueNotifyingHost (0.75f);
    processor->flushHostValues();
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (ears.news, 2);
    EXPECT_DOUBLE_EQ (processor->storeValue (4), 0.75);

    // A change the loop has not told yet when the host deletes the instance is never told.
    processor->getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).setProperty ("chosen", "another", nullptr);
    editorOpen.reset();
    processor.reset();
    sonaplex::test::pumpMessages (20);
    EXPECT_EQ (ears.news, 2);
    EXPECT_EQ (ears.offMessageThread, 0);
}
} // namespace

namespace
{
/** The wrapper type the next processor made on this thread is built with, as a plug-in's wrapper
    sets it before it makes its processor; none again afterwards. */
struct AsWrapper
{
    explicit AsWrapper (juce::AudioProcessor::WrapperType type) { juce::AudioProcessor::setTypeOfNextNewPlugin (type); }
    ~AsWrapper() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
};
} // namespace

TEST (StateChangeNews, AnLv2HostHasNotHeardAChangeUntilItRunsTheProcessorOrSavesItsStateAndAVst3HostHearsAtOnce)
{
    for (const auto wrapper : {juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3})
    {
        const auto isLv2 = wrapper == juce::AudioProcessor::wrapperType_LV2;
        SCOPED_TRACE (isLv2 ? "LV2" : "VST3");
        vesk::test::EngineLog log;
        StateEars ears;
        std::unique_ptr<vesk::test::TestProcessor> processor;
        {
            const AsWrapper as (wrapper);
            processor = std::make_unique<vesk::test::TestProcessor> (log);
        }
        processor->addListener (&ears);
        processor->prepareToPlay (48000.0, 256);
        std::optional<vesk::TolvaneInstance::ProcessorInUse> editorOpen (std::in_place, processor->getInstance());
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        const auto change = [&] (const juce::String& chosen)
        {
            processor->getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).setProperty ("chosen", chosen, nullptr);
            sonaplex::test::pumpMessages (20);
        };

        change ("a library");
        ASSERT_EQ (ears.news, 1);
        EXPECT_EQ (processor->hasUnheardStateChange(), isLv2);
        // The message loop alone, as a stopped host runs it: still unheard.
        sonaplex::test::pumpMessages (100);
        EXPECT_EQ (processor->hasUnheardStateChange(), isLv2);
        block.clear();
        processor->processBlock (block, midi);
        EXPECT_FALSE (processor->hasUnheardStateChange()) << "a block hands the news on";

        change ("another");
        EXPECT_EQ (processor->hasUnheardStateChange(), isLv2);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        EXPECT_FALSE (processor->hasUnheardStateChange()) << "the host saved the state with the change";

        // A host's save on a thread of its own writes the snapshot the message thread keeps: it
        // hears the change once it saves a snapshot holding it, and never from one without it.
        change ("a third");
        EXPECT_EQ (processor->hasUnheardStateChange(), isLv2);
        bool savedTheChange = false, heardWithoutIt = false;
        EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                                {
                                                    juce::MemoryBlock offThread;
                                                    std::thread save ([&]
                                                                      { processor->getStateInformation (offThread); });
                                                    save.join();
                                                    const auto* bytes = static_cast<const char*> (offThread.getData());
                                                    const std::string wanted ("a third");
                                                    savedTheChange = std::search (bytes, bytes + offThread.getSize(), wanted.begin(), wanted.end()) != bytes + offThread.getSize();
                                                    const auto heard = !processor->hasUnheardStateChange();
                                                    heardWithoutIt = heardWithoutIt || (isLv2 && heard && !savedTheChange);
                                                    return heard && savedTheChange; },
                                                sonaplex::test::waitLimitMs))
            << "the host saved, on its own thread, the state with the change";
        EXPECT_FALSE (heardWithoutIt) << "a save of a snapshot without the change counted as hearing it";

        // A host parameter the user moves is news as any other change, heard from the next block.
        const auto newsBefore = ears.news;
        processor->getStore().getParameterValue (4).setValue (0.6);
        sonaplex::test::pumpMessages (20);
        EXPECT_EQ (ears.news, newsBefore + 1);
        EXPECT_EQ (processor->hasUnheardStateChange(), isLv2);
        block.clear();
        processor->processBlock (block, midi);
        EXPECT_FALSE (processor->hasUnheardStateChange());

        editorOpen.reset();
        processor->removeListener (&ears);
        processor.reset();
        sonaplex::test::pumpMessages (20);
    }
}
