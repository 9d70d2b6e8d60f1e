#include "HostTestSupport.h"

#include <vesk_plugin/common/HostStateChunk.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace vesk::test
{
namespace
{
    struct HostStateTest : ::testing::Test
    {
        EngineLog log;
        TestProcessor processor{log};

        juce::MemoryBlock save()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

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

TEST_F (HostStateTest, RestoreAppliesOnTheMessageThreadAfterTheCallReturns)
{
    processor.setStoreValue (0, -12.0);
    const auto saved = save();
    processor.setStoreValue (0, -50.0);

    restore (saved);
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -50.0) << "applied while the caller waited";

    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -12.0);
    EXPECT_FLOAT_EQ (processor.getParameters()[0]->getValue(), 0.8f);
}

TEST_F (HostStateTest, HostValueSetJustBeforeSavingIsInTheState)
{
    processor.getParameters()[3]->setValue (0.25f);
    const auto saved = save();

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

    restore (second);
    restore (first);
    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -1.0);
}

TEST_F (HostStateTest, ManyRestoresBeforeTheMessageThreadRunsKeepTheLast)
{
    // More restores than the state queue holds: the last one still wins.
    for (int i = 0; i < 200; ++i)
    {
        processor.setStoreValue (3, (double) i / 2.0);
        restore (save());
    }

    processor.setStoreValue (3, 1.0);
    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (3), 99.5);
}

TEST_F (HostStateTest, BadChunksChangeNothing)
{
    processor.setStoreValue (0, -33.0);
    const auto good = save();

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    cases.emplace_back ("empty", juce::MemoryBlock());
    cases.emplace_back ("truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2));
    cases.emplace_back ("header only", juce::MemoryBlock (good.getData(), 8));
    cases.emplace_back ("foreign root", chunkOf ("<PLUGINSTATE gain=\"1\"/>"));
    cases.emplace_back ("not xml", []
                        {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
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

    std::mt19937 random (1234);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random();
    cases.emplace_back ("random bytes (seed 1234)", noise);

    juce::MemoryBlock corrupted (good);
    for (int i = 0; i < 40; ++i)
        corrupted[8 + random() % (corrupted.getSize() - 8)] = (char) random();
    cases.emplace_back ("corrupted (seed 1234)", corrupted);

    for (const auto& [name, chunk] : cases)
    {
        restore (chunk);
        settle();
        EXPECT_DOUBLE_EQ (processor.storeValue (0), -33.0) << name;
    }

    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -5);
    settle();
    EXPECT_DOUBLE_EQ (processor.storeValue (0), -33.0);
    EXPECT_EQ (processor.getParameters().size(), numHostParameters);
}

TEST_F (HostStateTest, ParameterValuesThatAreNotNumbersFallBackToDefaults)
{
    auto tree = processor.getStore().getCurrentCopy();
    tree.getChildWithName ("params").getChildWithName ("0").getChildWithName ("value").setProperty ("value", "nan", nullptr);
    tree.getChildWithName ("params").getChildWithName ("3").getChildWithName ("value").setProperty ("value", "lots", nullptr);
    tree.getChildWithName ("params").getChildWithName ("4").getChildWithName ("value").setProperty ("value", "0.75", nullptr);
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
    worker.join();

    EXPECT_EQ (fromWorker, save());
}

TEST_F (HostStateTest, RestoreQueuedJustBeforeClosingIsNotApplied)
{
    auto other = std::make_unique<TestProcessor> (log);
    other->setStoreValue (0, -9.0);
    const auto chunk = save();
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());
    other.reset();
    settle();
    SUCCEED();
}

TEST (HostStateChunkStructure, OnlyTheShapeOurWriterProducesIsAccepted)
{
    struct Case
    {
        juce::String text;
        bool acceptable;
    };

    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth); };

    const Case cases[] = {
        {"<current><params/></current>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<current>\n  <params>\n    <0><value value=\"0.5\"/></0>\n  </params>\n</current>\n", true},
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
        {"<a></b>", false},
        {"<a/><b/>", false},
        {"<a>", false},
        {"<>", false},
        {"", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ (HostStateChunk::hasAcceptableStructure (c.text.toRawUTF8(), (size_t) c.text.getNumBytesAsUTF8()), c.acceptable) << c.text.substring (0, 60);
}
} // namespace vesk::test

namespace vesk::test
{
TEST_F (HostStateTest, StateAskedForOnAnotherThreadCarriesTheLatestHostValues)
{
    juce::MemoryBlock fromWorker;
    std::thread worker ([&]
                        {
                            processor.getParameters()[3]->setValue (0.5f);
                            processor.getStateInformation (fromWorker); });
    worker.join();

    const auto tree = HostStateChunk::read (fromWorker.getData(), (int) fromWorker.getSize());
    ASSERT_TRUE (tree.has_value());
    EXPECT_DOUBLE_EQ ((double) tree->getChildWithName ("params").getChildWithName ("3").getChildWithName ("value").getProperty ("value"), 50.0);
}
} // namespace vesk::test
