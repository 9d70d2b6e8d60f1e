/*
 * Drives a test processor through the host's save and restore calls and checks what the host and
 * the parameter store each see, and when. A typical test writes slots in the store, saves a chunk,
 * moves the slots elsewhere and restores. The host parameters and a further save show a restore as
 * soon as the call returns, while the store shows it at once only if the call came on the message
 * thread. The test bodies act as that thread, so queued work runs only when a test pumps messages,
 * and joining a worker holds it back. The later tests feed damaged, oversized or oddly shaped
 * chunks and check that they are refused, that the settings stay as they were, and that the log
 * gives the reason. Two small groups call the chunk reader and element counter directly.
 */
#include "HostTestSupport.h"

#include <ErrorLogFixture.h>

#include <vesk_core/utils/ErrorLogWriter.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/common/HostStateChunk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

namespace vesk::test
{
namespace
{
    struct HostStateTest : ::testing::Test
    {
        // Declared before the processor because members are built in order and destroyed in
        // reverse: the processor is constructed with this log and is gone before it.
        EngineLog log;
        TestProcessor processor{log};

        // Saves on the calling thread, which in these tests is the message thread. Tests that need
        // a save from elsewhere call getStateInformation inside their own thread.
        juce::MemoryBlock save()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

        // The text must be well-formed, since the parse result is dereferenced without a check and
        // parseXML gives null for text it cannot parse. Malformed chunks are therefore written
        // byte by byte further down.
        juce::MemoryBlock chunkOf (const juce::String& xmlText)
        {
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
            return block;
        }

        // Gives the message thread the chance to apply anything queued.
        static void settle() { sonaplex::test::pumpMessages (60); }
    };
} // namespace

TEST_F (HostStateTest, ChunkIsBinaryXmlOfTheCurrentTree)
{
    const auto block = save();
    // The binary form puts two 32-bit words, a marker and the text length, ahead of the text, so a
    // chunk of 8 bytes or fewer would carry no XML at all.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("current"));
    // Every described slot has its node; the test definition leaves one slot out.
    EXPECT_EQ (xml->getChildByName ("params")->getNumChildElements(), numHostParameters - 1);
    EXPECT_EQ (xml->getChildByName ("serialized_object"), nullptr);
    EXPECT_EQ (xml->getChildByName ("__ident"), nullptr);
}

// Runs the same restore on the message thread and then on a worker, and reads the result at two
// moments: inside the restoring thread straight after the call, and again once messages have been
// pumped.
TEST_F (HostStateTest, RestoreIsCompleteForTheHostWhenTheCallReturnsOnAnyThread)
{
    processor.setStoreValue (0, -12.0);
    processor.setStoreValue (3, 40.0);
    const auto saved = save();
    // The expected result is kept as a tree, so the state saved right after the restore can be
    // compared by content.
    const auto restoredTree = HostStateChunk::read (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (restoredTree.has_value());

    for (const auto onMessageThread : {true, false})
    {
        SCOPED_TRACE (onMessageThread ? "message thread" : "another thread");
        // Both slots move away from the saved -12 and 40 before each pass. Without this the second
        // pass would start from the values the first one restored and prove nothing.
        processor.setStoreValue (0, -50.0);
        processor.setStoreValue (3, 10.0);
        settle();

        float gain = 0.0f, mix = 0.0f;
        juce::MemoryBlock savedAtOnce;
        // Everything is read on the restoring thread before it does anything else. Pumping
        // messages in between would hide a restore that finishes late.
        const auto restoreAndRead = [&]
        {
            restore (saved);
            gain = processor.getParameters()[0]->getValue();
            mix = processor.getParameters()[3]->getValue();
            processor.getStateInformation (savedAtOnce);
        };

        // The join blocks the message thread until the worker is done, so a store update queued by
        // the worker cannot have run before the check of the store below.
        if (onMessageThread)
            restoreAndRead();
        else
            std::thread (restoreAndRead).join();

        // Slot 0 reads 0.0 at -60 and 0.8 at -12, which fits a linear range from -60 to 0: (-12 +
        // 60) / 60 = 0.8. Slot 3 runs from 0 to 100, so 40 reads as 0.4.
        EXPECT_FLOAT_EQ (gain, 0.8f);
        EXPECT_FLOAT_EQ (mix, 0.4f);
        const auto readBack = HostStateChunk::read (savedAtOnce.getData(), (int) savedAtOnce.getSize());
        ASSERT_TRUE (readBack.has_value());
        EXPECT_TRUE (readBack->isEquivalentTo (*restoredTree)) << readBack->toXmlString();

        // The message thread's store holds it at once when it restored, else once it has run.
        EXPECT_EQ (processor.storeValue (0) == -12.0, onMessageThread);
        settle();
        EXPECT_DOUBLE_EQ (processor.storeValue (0), -12.0);
        EXPECT_DOUBLE_EQ (processor.storeValue (3), 40.0);
        // After the queue has run, a fresh save must match the original byte for byte, so a save
        // and restore cycle adds, drops and reorders nothing.
        EXPECT_EQ (save(), saved);
    }
}

// Covers a host that restores a state and immediately automates the same parameters. From a
// worker, the store's part of the restore is still queued when the new values arrive, and applying
// it later must not overwrite them.
TEST_F (HostStateTest, HostValuesSetRightAfterARestoreKeepTheHostsValues)
{
    processor.setStoreValue (0, -12.0);
    processor.setStoreValue (3, 40.0);
    const auto saved = save();

    for (const auto onMessageThread : {true, false})
    {
        SCOPED_TRACE (onMessageThread ? "message thread" : "another thread");
        const auto restoreThenSet = [&]
        {
            restore (saved);
            // 0.0 and 1.0 map to -60 and 100 in the store, both different from the restored -12
            // and 40, so the checks can tell which write won.
            processor.getParameters()[0]->setValue (0.0f);
            processor.getParameters()[3]->setValue (1.0f);
        };

        if (onMessageThread)
            restoreThenSet();
        else
            std::thread (restoreThenSet).join();

        // The host's values reach the store with the parameter database's next 50 ms tick,
        // which a loaded machine may deliver late: wait for it, with a bound.
        sonaplex::test::pumpUntil ([&]
                                   { return processor.storeValue (0) == -60.0 && processor.storeValue (3) == 100.0; },
                                   sonaplex::test::waitLimitMs);
        // The wait above ends as soon as the values match. Pumping a little longer gives a restore
        // still in the queue its chance to overwrite them, which the checks below would then show.
        settle();
        EXPECT_FLOAT_EQ (processor.getParameters()[0]->getValue(), 0.0f);
        EXPECT_FLOAT_EQ (processor.getParameters()[3]->getValue(), 1.0f);
        EXPECT_DOUBLE_EQ (processor.storeValue (0), -60.0);
        EXPECT_DOUBLE_EQ (processor.storeValue (3), 100.0);
    }
}

// The save follows the host's write with no pumping in between, so the value has to be picked up
// by the save itself and not by the periodic transfer to the store.
TEST_F (HostStateTest, HostValueSetJustBeforeSavingIsInTheState)
{
    processor.getParameters()[3]->setValue (0.25f);
    const auto saved = save();

    // A second processor does the reading back, so the 25 it shows can only have come through the
    // chunk. Its own slot 3 would otherwise be at the default of 100.
    EngineLog otherLog;
    TestProcessor other (otherLog);
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    settle();
    EXPECT_DOUBLE_EQ (other.storeValue (3), 25.0);
    EXPECT_FLOAT_EQ (other.getParameters()[3]->getValue(), 0.25f);
}

TEST_F (HostStateTest, TwoRestoresApplyInOrderAndTheLastRemains)
{
    processor.setStoreValue (0, -1.0);
    const auto first = save();
    processor.setStoreValue (0, -2.0);
    const auto second = save();

    // The chunks are restored in the opposite order to their saving, so the expected -1 follows
    // from the order of the restore calls and not from the age of the chunks.
    restore (second);
    restore (first);
    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -1.0);
}

TEST_F (HostStateTest, ManyRestoresBeforeTheMessageThreadRunsKeepTheLast)
{
    // More restores than the state queue holds, from a host thread while the message thread
    // runs nothing: the last one is what the host sees at once and what the store ends with.
    std::vector<juce::MemoryBlock> chunks;

    for (int i = 0; i < 200; ++i)
    {
        // The values run from 0 to 99.5 in steps of 0.5. Each chunk differs from the others, so
        // ending on any but the last is noticed.
        processor.setStoreValue (3, (double) i / 2.0);
        chunks.push_back (save());
    }

    // Moves the store off 99.5, the value of the last chunk, so that finding 99.5 later proves a
    // restore was applied.
    processor.setStoreValue (3, 1.0);
    settle();

    juce::MemoryBlock savedAtOnce;
    std::thread ([&]
                 {
                     for (const auto& chunk : chunks)
                         restore (chunk);
                     processor.getStateInformation (savedAtOnce); })
        .join();

    // The worker has finished but no message has been pumped since, so the store's part must still
    // be waiting, while the parameter already reads 99.5 / 100 = 0.995 and the worker's own save
    // already equals the last chunk.
    EXPECT_TRUE (processor.isRestorePending());
    EXPECT_FLOAT_EQ (processor.getParameters()[3]->getValue(), 0.995f);
    EXPECT_EQ (savedAtOnce, chunks.back());

    settle();
    EXPECT_FALSE (processor.isRestorePending());
    EXPECT_DOUBLE_EQ (processor.storeValue (3), 99.5);
    EXPECT_EQ (save(), chunks.back());
}

// Restores one unusable chunk after another and checks each time that slot 0 still holds -33,
// which is not its default. A chunk that was partly applied, or that reset the slot, would
// therefore show.
TEST_F (HostStateTest, BadChunksChangeNothing)
{
    processor.setStoreValue (0, -33.0);
    const auto good = save();

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back ("empty", juce::MemoryBlock());
    // Half the bytes are gone but the length word is unchanged, so it promises more text than
    // follows.
    cases.emplace_back ("truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2));
    cases.emplace_back ("header only", juce::MemoryBlock (good.getData(), 8));
    // Well-formed XML in a valid wrapper, refused only because its outermost element is not the
    // expected one.
    cases.emplace_back ("foreign root", chunkOf ("<PLUGINSTATE gain=\"1\"/>"));
    cases.emplace_back ("not xml", []
                        {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        // The 9 bytes are the eight characters and the literal's terminating zero, so the header
        // is consistent and the failure comes from the text.
        out.writeInt (9);
        out.write ("<<<<>>>>", 9);
        return b; }());
    cases.emplace_back ("deeply nested", [this]
                        {
        juce::String text;
        for (int i = 0; i < 5000; ++i)
            text << "<current>";
        for (int i = 0; i < 5000; ++i)
            text << "</current>";
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        // The length includes the zero written after the text: 5000 opening tags of 9 bytes and
        // 5000 closing tags of 10 make 95000, so 95001 is declared.
        out.writeInt (text.getNumBytesAsUTF8() + 1);
        out << text;
        out.writeByte (0);
        juce::ignoreUnused (this);
        return b; }());

    // A chunk found by the fuzzer: broken UTF-8 on which JUCE's XML parser never returns.
    juce::MemoryBlock brokenUtf8;
    brokenUtf8.loadFromHexString (
        "56433221fb0000003c3f786d6c2076657273696f6e3d22312e302220656e636f64696e673d225554462d38223f3e0a0a"
        "3c63757272656e743e3c716172616d733e3c303e3c6d616c7565207661ec75653d22202e3578222f3e3c2f637573746f"
        "6d5061206d61783d22312e3022206d696e3d22302e302216736b65773d22312e3022206e616d653d224d617374659797"
        "979797979797979797979797979797733e3c212d2d2063202d2d3e3c3f657269616c697a6564444154415b2d2d8a616d"
        "733e3c212d2d2063202d2d3e3c73726d733e3c212d2d2063202d2d3e76657273696f6e3d22312e302220656e636f6469"
        "6e673d225554462d38223f3e0a72633c0a7572656e743e3c716172616d733e3c303e3c6d616c7565207661ec75653d22"
        "202e3578222f3e3c2f637573746f6d5061206d61783d22312e3022206d696e3d22302e302220736b65773d22312e3022"
        "206e616d653d224d617374659797979797979797979797979797979797733e3c212d2d2063202d2d3e3c3f657269616c"
        "697a6564444154415b2d2d8a616d733e3c212d2d2063202d2d3e3c73726d733e3c212d2d2063202d2d3e3c7365726922"
        "31223c2f373e3c2d2d3e72616d733e3c212d2d2063202d72447279576574222f3e3c2f303e3c2f706172979797979797"
        "9797979797973c736572692231223c2f373e3c2d2d3e72616d733e3c212d2d2063202d72447279576574222f3e3c2f30"
        "3e3c2f70617297979797979797979797979797979797979797733e3c212d2d2063202d2d3e3c3f979797979797979797"
        "9797733e3c212d2d2063202d2d3e3c3f657269616c697a6564444154415b6a65637420747970653d2278223e3c215f6f"
        "626a6563745b4300");
    cases.emplace_back ("broken UTF-8", brokenUtf8);

    // Another: processing instructions left open inside elements.
    juce::MemoryBlock openInstructions;
    openInstructions.loadFromHexString (
        "56433221fb0000003c3f786d6c2076653c2f696f6e3d22312e302220656e636f64296e673d225554462d38223f3e0a0a"
        "3c63757272656e743e3c706172616d733e3c303e3c76616c75652076616c75653d22202e5e3578222f3e3c3f62726172"
        "793e3c76616c75733e3c303e3c76616c75652076616c75653d22202e5e3578222f3e3c3f62726172616c75652076616c"
        "75653d22202e3578222f3e3c3f62726172793e3c76616c75652076616c65753d226e616e222f3e3c2f373e3c2f706172"
        "616d733e3c212d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d1d6c2076653c2f696f6e3d22312e302220656e636f"
        "64296e673d225554462d38223f3e0a0a616d653d224d613e00");
    cases.emplace_back ("open processing instructions", openInstructions);

    // The seed is fixed and the output of mt19937 is laid down by the C++ standard, so the random
    // cases use the same numbers on each run and a failure can be repeated.
    std::mt19937 random (1234);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random();
    cases.emplace_back ("random bytes (seed 1234)", noise);

    juce::MemoryBlock corrupted (good);
    // Positions start at 8, leaving the marker and length words intact, so the damage is met in
    // the text. A position may be drawn twice, so at most 40 bytes change.
    for (int i = 0; i < 40; ++i)
        corrupted[8 + random() % (corrupted.getSize() - 8)] = (char) random();
    cases.emplace_back ("corrupted (seed 1234)", corrupted);

    for (const auto& [name, chunk] : cases)
    {
        restore (chunk);
        settle();
        EXPECT_DOUBLE_EQ (processor.storeValue (0), -33.0) << name;
    }

    // Null data with a positive size, and real data with a negative size: neither may be read
    // from, and the length alone cannot decide the first case.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -5);
    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -33.0);
    EXPECT_EQ (processor.getParameters().size(), numHostParameters);
}

TEST_F (HostStateTest, ParameterValuesThatAreNotNumbersFallBackToDefaults)
{
    // Edits go into a copy, leaving the live store alone. A ValueTree is a handle to shared data,
    // so setting a property on a child found by name changes this tree.
    auto tree = processor.getStore().getCurrentCopy();
    tree.getChildWithName ("params").getChildWithName ("0").getChildWithName ("value").setProperty ("value", "nan", nullptr);
    tree.getChildWithName ("params").getChildWithName ("3").getChildWithName ("value").setProperty ("value", "lots", nullptr);
    tree.getChildWithName ("params").getChildWithName ("4").getChildWithName ("value").setProperty ("value", "0.75", nullptr);
    // Slot 0 is set to something other than its default of -20. Reading -20 afterwards shows that
    // the unusable text was replaced by the default, and not that the old value was kept.
    processor.setStoreValue (0, -50.0);

    restore (HostStateChunk::write (tree));
    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -20.0);
    EXPECT_DOUBLE_EQ (processor.storeValue (3), 100.0);
    EXPECT_DOUBLE_EQ (processor.storeValue (4), 0.75);
}

TEST_F (HostStateTest, StateAskedForOnAnotherThreadIsTheMessageThreadsSnapshot)
{
    processor.setStoreValue (0, -7.0);
    settle();

    juce::MemoryBlock fromWorker;
    std::thread worker ([&]
                        { processor.getStateInformation (fromWorker); });
    // The message thread is blocked here while the worker saves, so a save that waited for the
    // message thread to answer would never return.
    worker.join();

    EXPECT_EQ (fromWorker, save());
}

TEST_F (HostStateTest, RestoreQueuedJustBeforeClosingIsNotApplied)
{
    // Declared ahead of the processor and outliving it, because it is told of the instance's
    // destruction, which the test waits for after the processor is gone.
    EngineLog otherLog;
    auto other = std::make_unique<TestProcessor> (otherLog);
    other->setStoreValue (0, -9.0);
    const auto chunk = save(); // slot 0 at its default, -20

    // Restored from a host thread: the store's part waits for the message thread, which only
    // runs again once the instance is gone.
    std::thread ([&]
                 { other->setStateInformation (chunk.getData(), (int) chunk.getSize()); })
        .join();
    ASSERT_TRUE (other->isRestorePending());

    juce::var valueWhileClosing;
    // Reads the store during destruction, the last moment it can be inspected. Finding -9 there,
    // and not the -20 of the queued chunk, shows that closing did not apply the restore.
    otherLog.onDestroy = [&] (TolvaneInstance& instance)
    { valueWhileClosing = instance.getStore().getParamsNode().getChildWithName ("0").getChildWithName ("value").getProperty ("value"); };

    // Closed at once: the message thread, destroying the instance, applies nothing of it.
    other.reset();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return otherLog.destroyed.load(); },
                                            sonaplex::test::waitLimitMs));
    settle(); // the cancelled update must not reach the deleted instance
    EXPECT_DOUBLE_EQ ((double) valueWhileClosing, -9.0);
}

// Builds states with an exact number of elements, on the limit, one above it and far above it, and
// checks both whether each was loaded and how many errors it caused.
TEST_F (HostStateTest, StatesWithMoreElementsThanAStateMayHoldAreRefusedWithAReport)
{
    const auto base = processor.getStore().getCurrentCopy();
    // The counter works on bare text, so the 8 bytes of header are skipped and taken off the size.
    const auto elementsOf = [] (const juce::MemoryBlock& chunk)
    { return HostStateChunk::countElements (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 8); };
    const auto baseElements = elementsOf (HostStateChunk::write (base));
    ASSERT_LT (baseElements, 1000);

    const std::pair<int, bool> cases[] = {
        {HostStateChunk::maximumElements, true},
        {HostStateChunk::maximumElements + 1, false},
        {200000, false},
    };

    for (const auto& [elements, accepted] : cases)
    {
        SCOPED_TRACE (elements);
        auto tree = base.createCopy();
        // Each state carries its own element count as a mark. It is a property of the root and so
        // adds no element, and it appears in the store only if that state was loaded.
        tree.setProperty ("marker", elements, nullptr);
        juce::ValueTree bulk ("bulk");

        // Starting at baseElements + 1 leaves room for the bulk node itself. With a base of 30 and
        // a target of 20000, the loop adds 19969 items, and 30 + 1 + 19969 = 20000.
        for (int i = baseElements + 1; i < elements; ++i)
            bulk.appendChild (juce::ValueTree ("item"), nullptr);

        tree.appendChild (bulk, nullptr);
        const auto chunk = HostStateChunk::write (tree);
        ASSERT_EQ (elementsOf (chunk), elements);

        // Cleared just before the restore so that the record count below belongs to this case
        // alone.
        SystemErrorBuffer::getInstance()->clearRecords();
        restore (chunk);
        settle();

        // An accepted state leaves its mark in the store. After a refusal the mark of the earlier
        // accepted state is still there, 20000 for instance, which differs from 20001.
        EXPECT_EQ ((int) processor.getStore().getCurrent().getProperty ("marker", -1) == elements, accepted);
        ASSERT_EQ (SystemErrorBuffer::getInstance()->getNumRecords(), accepted ? 0 : 1);

        if (!accepted)
        {
            const auto message = SystemErrorBuffer::getInstance()->getFirstRecord().message;
            EXPECT_TRUE (message.contains (juce::String (elements) + " elements, more than the 20000")) << message;
        }
    }
}

namespace
{
    // The processor over a real error log that exists, so that every record reaches it.
    struct RefusedStateTest : vesk_test::ErrorLogFixture
    {
        EngineLog log;
        std::unique_ptr<TestProcessor> processor;

        void SetUp() override
        {
            // The order matters: the fixture and the log file have to exist before the processor
            // is built, so that records made while building it are written too.
            ErrorLogFixture::SetUp();
            createLogFile();
            processor = std::make_unique<TestProcessor> (log);
        }

        void TearDown() override
        {
            // The processor goes first, while the log it reports to is still set up.
            processor.reset();
            ErrorLogFixture::TearDown();
        }

        juce::MemoryBlock save()
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            return block;
        }

        // Takes the declared length separately from the real one, so a caller can make a header
        // that promises more text than it delivers. No terminating zero is added.
        static juce::MemoryBlock wrap (const void* text, std::size_t textBytes, std::size_t declaredBytes)
        {
            juce::MemoryOutputStream out;
            out.writeInt ((int) 0x21324356);
            out.writeInt ((int) declaredBytes);
            out.write (text, textBytes);
            return out.getMemoryBlock();
        }
    };
} // namespace

TEST_F (RefusedStateTest, EveryStateThatCannotBeReadIsLoggedOnceWithItsReason)
{
    processor->setStoreValue (0, -7.0);
    // An extra property on the live root. A refused state that still replaced the tree would lose
    // it, even if slot 0 happened to match.
    processor->getStore().getCurrent().setProperty ("marker", "kept", nullptr);
    const auto saved = save();
    // Points into the saved block, so that block must stay alive and unchanged while the cases
    // below are built from it.
    const auto* savedText = static_cast<const char*> (saved.getData()) + 8;
    const auto savedTextBytes = saved.getSize() - 8;

    const auto seed = 20240611u;
    std::mt19937 random (seed);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xff);

    // A million levels far exceed the reader's limit of 200. The text is about 7 MB: 3 bytes for
    // each opening tag and 4 for each closing one.
    const auto nested = "<current>" + juce::String::repeatedString ("<a>", 1000000) + juce::String::repeatedString ("</a>", 1000000) + "</current>";
    const juce::String otherRoot ("<settings send_crash_reports=\"1\"/>");
    // The bytes ff and fe cannot occur anywhere in UTF-8, while the rest of the text is plain and
    // well-formed, so only the encoding can be at fault.
    const char notUtf8[] = "<current a=\"\xff\xfe\"/>";

    // Each case is meant to fail for one reason. The same half of the saved text serves twice:
    // declared at its real length it fails as XML, declared at the full length it fails on the
    // length.
    const struct
    {
        const char* what;
        juce::MemoryBlock chunk;
        // The rest of the sentence that the log line begins with, so both parts are joined before
        // the comparison.
        juce::String reason;
    } cases[] = {
        {"random bytes", noise, "could not be read: it is not in the form the plug-in saves its state in"},
        {"three bytes", juce::MemoryBlock ("abc", 3), "could not be read: it is 3 bytes long, too short for a state"},
        {"one byte", juce::MemoryBlock ("a", 1), "could not be read: it is 1 byte long, too short for a state"},
        {"cut XML", wrap (savedText, savedTextBytes / 2, savedTextBytes / 2), "could not be read: it is not well-formed XML"},
        {"a length past the end", wrap (savedText, savedTextBytes / 2, savedTextBytes), "could not be read: it gives its text as " + juce::String ((int) savedTextBytes) + " bytes long, but only " + juce::String ((int) (savedTextBytes / 2)) + " follow"},
        {"nesting a million deep", wrap (nested.toRawUTF8(), nested.getNumBytesAsUTF8(), nested.getNumBytesAsUTF8()), "could not be read: its elements nest more than 200 levels deep"},
        {"text that is not UTF-8", wrap (notUtf8, sizeof (notUtf8) - 1, sizeof (notUtf8) - 1), "could not be read: its text is not UTF-8"},
        {"another document", wrap (otherRoot.toRawUTF8(), otherRoot.getNumBytesAsUTF8(), otherRoot.getNumBytesAsUTF8()), "could not be read: its outermost element is \"settings\", not \"current\""},
    };

    // What building the processor logged comes first.
    auto expectedLines = readRecordLines().size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SCOPED_TRACE (seed);
        buffer().clearRecords();
        processor->setStateInformation (c.chunk.getData(), (int) c.chunk.getSize());
        sonaplex::test::pumpMessages (60);

        // One line, with its reason, and the settings as they were.
        const auto lines = readRecordLines();
        // The expected count goes up by one per case, which catches a missing line as well as a
        // repeated one. The new line is then the last, at expectedLines - 1.
        ASSERT_EQ (lines.size(), ++expectedLines) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[expectedLines - 1].contains ("The plug-in state the host restored " + c.reason)) << lines[expectedLines - 1];
        EXPECT_TRUE (lines[expectedLines - 1].contains ("It was not loaded; the plug-in keeps its current settings.")) << lines[expectedLines - 1];
        EXPECT_EQ (buffer().getNumRecords(), 1);
        EXPECT_EQ (processor->getStore().getCurrent().getProperty ("marker").toString(), "kept");
        EXPECT_DOUBLE_EQ ((double) processor->getStore().getParamsNode().getChildWithName ("0").getChildWithName ("value").getProperty ("value"), -7.0);

        // A fresh window for each case: the log's rate limit is not what is tested here.
        advance (vesk::ErrorLogWriter::windowMs + 1);
    }

    // Nothing to restore is no fault; the saved state itself reads without a word.
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (saved.getData(), 0);
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    sonaplex::test::pumpMessages (60);
    // The count has not moved since the last refused case, so neither the two empty restores nor
    // the good one wrote a line.
    EXPECT_EQ (readRecordLines().size(), expectedLines);
}

// Several refused texts are legal XML, such as a comment, a CDATA section or an attribute in
// single quotes. The reader takes a narrower form: elements with double-quoted attributes,
// whitespace between them, known character references and an optional declaration.
TEST (HostStateChunkStructure, OnlyTheShapeOurWriterProducesIsAccepted)
{
    struct Case
    {
        juce::String text;
        bool acceptable;
    };

    // Wrapped by hand: JUCE's own wrapper would need the text parsed first.
    const auto wrap = [] (const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) 0x21324356);
        // Counts the terminating zero, which the write below sends along with the text. The
        // string's buffer ends in that zero, so reading one byte more stays inside it.
        out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        return out.getMemoryBlock();
    };

    // The outermost element is level one, hence depth - 1 inner ones: a depth of 3 gives current
    // holding two nested a elements. This puts the two depth cases exactly on the limit and one
    // past it.
    const auto nested = [] (int depth)
    { return "<current>" + juce::String::repeatedString ("<a>", depth - 1) + juce::String::repeatedString ("</a>", depth - 1) + "</current>"; };

    const Case cases[] = {
        {"<current><params/></current>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<current>\n  <params>\n    <p0><value value=\"0.5\"/></p0>\n  </params>\n</current>\n", true},
        {"<current a=\"x &amp; y&#10;&#x41;&lt;&gt;&quot;&apos;\"/>", true},
        {nested (HostStateChunk::maximumDepth), true},
        {nested (HostStateChunk::maximumDepth + 1), false},
        {"<current><?brary><params/></current>", false},
        {"<current><!-- note --></current>", false},
        {"<current><![CDATA[ x ]]></current>", false},
        {"<!DOCTYPE x><current/>", false},
        {"<current a=\"&bogus;\"/>", false},
        {"<current a=\"<\"/>", false},
        {"<current a='1'/>", false},
        {"<current>text</current>", false},
        {"<current></b>", false},
        {"<current/><b/>", false},
        {"<current>", false},
        {"<>", false},
        {"", false},
    };

    for (const auto& c : cases)
    {
        const auto chunk = wrap (c.text);
        // Only the start of the text is shown on failure, since the nested cases are long.
        EXPECT_EQ (HostStateChunk::read (chunk.getData(), (int) chunk.getSize()).has_value(), c.acceptable) << c.text.substring (0, 60);
    }
}

TEST (HostStateChunkStructure, ElementsAreCountedWithoutTheDeclarationOrClosingTags)
{
    // In the second text, current, params, 0 and value make 4, while the declaration and three
    // closing tags add nothing. In the third, the escaped sign inside the attribute must not
    // disturb the count of 3.
    const std::pair<const char*, int> cases[] = {
        {"<current/>", 1},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<current><params><0><value value=\"1\"/></0></params></current>", 4},
        {"<current a=\"x &gt; y\"><b/><c></c></current>", 3},
        {"", 0},
    };

    for (const auto& [text, count] : cases)
        EXPECT_EQ (HostStateChunk::countElements (text, std::strlen (text)), count) << text;
}
} // namespace vesk::test

namespace vesk::test
{
TEST_F (HostStateTest, StateAskedForOnAnotherThreadCarriesTheLatestHostValues)
{
    juce::MemoryBlock fromWorker;
    std::thread worker ([&]
                        {
                            // Both calls run on the worker while the message thread is stuck in
                            // the join, so no periodic transfer can carry the value to the store
                            // first. The save must take 0.5 from the parameter itself and write it
                            // as 50 on the slot's scale of 0 to 100.
                            processor.getParameters()[3]->setValue (0.5f);
                            processor.getStateInformation (fromWorker); });
    worker.join();

    const auto tree = HostStateChunk::read (fromWorker.getData(), (int) fromWorker.getSize());
    ASSERT_TRUE (tree.has_value());
    EXPECT_DOUBLE_EQ ((double) tree->getChildWithName ("params").getChildWithName ("3").getChildWithName ("value").getProperty ("value"), 50.0);
}
} // namespace vesk::test
