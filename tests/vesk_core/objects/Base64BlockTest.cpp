/*
 * Checks the text form used for binary blocks: the byte count in decimal, a dot, then the data in
 * JUCE's own base-64 characters. Random blocks must survive encoding and decoding, and malformed
 * text must fail with a message and an emptied output block.
 */
#include <vesk_core/objects/Base64Block.h>

#include <gtest/gtest.h>

namespace
{
using vesk::Base64Block;

TEST (Base64BlockTest, RoundTripsJucesOwnForm)
{
    juce::Random random (1234);

    // Sizes 0 to 5 cover the three possible remainders when bytes are packed in threes, along with
    // the empty block.
    for (const auto size : {0, 1, 2, 3, 4, 5, 100, 4097})
    {
        juce::MemoryBlock block ((size_t) size);

        for (int i = 0; i < size; ++i)
            block[(size_t) i] = (char) random.nextInt (256);

        const auto text = Base64Block::encode (block);
        EXPECT_TRUE (text.startsWith (juce::String (size) + ".")) << "seed 1234, size " << size;

        juce::MemoryBlock decoded;
        EXPECT_TRUE (Base64Block::decode (text, 1 << 20, decoded).wasOk()) << size;
        EXPECT_EQ (decoded, block) << "seed 1234, size " << size;
    }
}

TEST (Base64BlockTest, RejectsTextThatIsNotWellFormedBeforeAllocating)
{
    juce::MemoryBlock four (4);
    four.fillWith (7);
    const auto good = Base64Block::encode (four); // "4.xxxxxx"

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Four bytes are 32 bits and need six characters of 6 bits. That makes 4294967300 a sharp
    // case: it is 2^32 + 4, so cut to 32 bits it would be 4 and match its six characters.
    const Case cases[] = {
        {"empty", {}},
        {"no dot", "abcdef"},
        {"no count", ".AAAA"},
        {"negative count", "-4." + good.fromFirstOccurrenceOf (".", false, false)},
        {"count with letters", "4x." + good.fromFirstOccurrenceOf (".", false, false)},
        {"huge count", "99999999999999999999.AAAA"},
        {"count wrapping an int", "4294967300.AAAAAA"},
        {"count beyond the limit", "2000000.AAAA"},
        {"truncated", good.dropLastCharacters (1)},
        {"padded", good + "A"},
        {"standard base64", "4.AAAA=="},
        {"bad character", good.replaceSection (3, 1, "*")},
    };

    for (const auto& c : cases)
    {
        // Starts with 9 bytes so that the size check proves a failed decode clears old content.
        juce::MemoryBlock out ("left over", 9);
        const auto result = Base64Block::decode (c.text, 1000000, out);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << c.what;
        EXPECT_EQ (out.getSize(), 0u) << c.what;
    }
}
} // namespace
