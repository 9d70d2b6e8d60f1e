/*
 * Pins fifty wavetables to fixed SHA-256 digests, so a table whose bytes change fails by name. The
 * array pinnedTables drives both tests: the first hashes the raw bytes of each listed table and
 * compares hex text, the second walks the same list looking for negative zeros and non-finite
 * entries. The tests share no mutable state and can run in any order. A table takes part just by
 * having a row in the array, and the second test holds the row count at 50.
 */
#include "TableChecks.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <iterator>

using namespace sonaplex::data;
using namespace sonaplex::test;

namespace
{
// One row of the pin list. Rows of different tables may carry the same digest: for the two saws
// and the square, the unipolar and bipolar rows agree in their four derived arrays and differ just
// in the values, because a constant offset cancels out of a difference. The sine and triangle rows
// share no digest between polarities, so there a pin can't be copied from one polarity to the
// other.
struct PinnedTable
{
    const char* name;
    // Acts as a pointer to the first entry, so the size in bytes can't be taken from this member
    // and has to come from lfoTableLength.
    LfoTable table;
    // Must be 64 lower-case hex digits, because the check compares text and toHexString writes
    // lower case.
    const char* sha256;
};

// SHA-256 of each table's 32,768 raw bytes (little-endian IEEE doubles), as
// shipped. Any change in how the generator computes or writes an entry fails here.
const PinnedTable pinnedTables[] = {
    {"sawDownUnipolarValues", sawDownUnipolarValues, "aba66393e5f49829bd6afbe9c57af7d417b93b020afdc6283dd949a1bdd26d5d"},
    {"sawDownUnipolarDeltas", sawDownUnipolarDeltas, "d9ffc26cfcf5e58ff59f7e861aff72756fd2ba4e4dcd31a98e17ff0a6c44dfe4"},
    {"sawDownUnipolarCubic3", sawDownUnipolarCubic3, "23361a58373ebddeb6168f3b2f65693dc3667ad66bc3afec6c7079d279747747"},
    {"sawDownUnipolarCubic2", sawDownUnipolarCubic2, "8679deca8308535291eb98444db3e645ead092033ea9240a7a7bd2beb6000e70"},
    {"sawDownUnipolarCubic1", sawDownUnipolarCubic1, "ad4ff3fef3ad4eb75c5bd64fa64dbeae2b0fd15e290bc8f9a654af30df1515c8"},
    {"sawDownBipolarValues", sawDownBipolarValues, "311912d8f9d21c44a5118074910b9fc4b20ad236481b5b5f4ee27972b628d13a"},
    {"sawDownBipolarDeltas", sawDownBipolarDeltas, "d9ffc26cfcf5e58ff59f7e861aff72756fd2ba4e4dcd31a98e17ff0a6c44dfe4"},
    {"sawDownBipolarCubic3", sawDownBipolarCubic3, "23361a58373ebddeb6168f3b2f65693dc3667ad66bc3afec6c7079d279747747"},
    {"sawDownBipolarCubic2", sawDownBipolarCubic2, "8679deca8308535291eb98444db3e645ead092033ea9240a7a7bd2beb6000e70"},
    {"sawDownBipolarCubic1", sawDownBipolarCubic1, "ad4ff3fef3ad4eb75c5bd64fa64dbeae2b0fd15e290bc8f9a654af30df1515c8"},
    {"sawUpUnipolarValues", sawUpUnipolarValues, "1c534caedebbf25be5eaa60a2b514f7531c3e2cb47290f5a791079de6f9adac3"},
    {"sawUpUnipolarDeltas", sawUpUnipolarDeltas, "9e830360138b865b399ee83e5713b5cedf69f7fa244dbae6851885037ff0db7a"},
    {"sawUpUnipolarCubic3", sawUpUnipolarCubic3, "30ea7c86b0a1e184fe3d2c22b1c70ce6b98194e842f6e6d55c998facc56c12e7"},
    {"sawUpUnipolarCubic2", sawUpUnipolarCubic2, "4fc596d911a6aa1653b36c7018da6815519328757c1521dc81ec578cbb361a18"},
    {"sawUpUnipolarCubic1", sawUpUnipolarCubic1, "5c345a60c9f4cc30f45621e56da216e6ced33ea051bae57a7e3c38d401dadd53"},
    {"kLfoSawUpBipolarValues", kLfoSawUpBipolarValues, "41c97a502e9eda977e1b6b2f6a090fe524c62fb15adfceb75212a67c8165b3d2"},
    {"kLfoSawUpBipolarDifferences", kLfoSawUpBipolarDifferences, "9e830360138b865b399ee83e5713b5cedf69f7fa244dbae6851885037ff0db7a"},
    {"kLfoSawUpBipolarC3", kLfoSawUpBipolarC3, "30ea7c86b0a1e184fe3d2c22b1c70ce6b98194e842f6e6d55c998facc56c12e7"},
    {"kLfoSawUpBipolarC2", kLfoSawUpBipolarC2, "4fc596d911a6aa1653b36c7018da6815519328757c1521dc81ec578cbb361a18"},
    {"kLfoSawUpBipolarC1", kLfoSawUpBipolarC1, "5c345a60c9f4cc30f45621e56da216e6ced33ea051bae57a7e3c38d401dadd53"},
    {"kLfoSineUnipolarValues", kLfoSineUnipolarValues, "027435b13722c6f51f3ef40738a8d3ee528d77fd1693f600a120d581e7cac461"},
    {"kLfoSineUnipolarDifferences", kLfoSineUnipolarDifferences, "f152bee267fdfa8fbcf4becec30bf95367d29e0bb6c3af24eaaf29c7fc3fccf2"},
    {"kLfoSineUnipolarC3", kLfoSineUnipolarC3, "a773f85fc3c96e40c6b8c8bbd2ee24b9ac90ecea53f9d6c380a0b4539c17bed7"},
    {"kLfoSineUnipolarC2", kLfoSineUnipolarC2, "4aed8382ac3f62c4dcf0e20e6f1c80911565f0ec57a75597f733da9a0ad65241"},
    {"kLfoSineUnipolarC1", kLfoSineUnipolarC1, "69ea2b755fb4db21339a6c69a855ac27159302e4d8fa3744fab94d2d9accc0ed"},
    {"kLfoSineBipolarValues", kLfoSineBipolarValues, "83fd1d79ed964bef5de16e490649c5576d7916fb5fea98848f5c583ee27fecc9"},
    {"kLfoSineBipolarDifferences", kLfoSineBipolarDifferences, "a2f7e7a000e5e972f0a10cc06e1eaf99013c78755a215250f279dab8310d7868"},
    {"kLfoSineBipolarC3", kLfoSineBipolarC3, "0fb0693e8619b1aef30734f8e4f390f4dca93bd65b046ffa161aa1ec985f8b12"},
    {"kLfoSineBipolarC2", kLfoSineBipolarC2, "cfe905d7dd6f4a362eaf0d3a8f0d72ad7bb1a36bee4dd1771c0e9d02c5cedd58"},
    {"kLfoSineBipolarC1", kLfoSineBipolarC1, "2bc97cd079bd6f3b638d1dc4d7117f498bd213647759bc47d67a21103b5bc08a"},
    {"kLfoSquareUnipolarValues", kLfoSquareUnipolarValues, "d342611dc5032d13230d94bc3fd301e014ba23617a04b12063365b2be424ef48"},
    {"kLfoSquareUnipolarDifferences", kLfoSquareUnipolarDifferences, "34959c1929a45374d1753617cf3380daed9ce959e8fe56ba59d9a176e1bc0d68"},
    {"kLfoSquareUnipolarC3", kLfoSquareUnipolarC3, "3dcbd86eb2e7252f5c2c41461d84dc6d3c4674594e7ecb980ea94d4e2156da8e"},
    {"kLfoSquareUnipolarC2", kLfoSquareUnipolarC2, "8d11e5fed82944afa8e294afbfd4c5d03b2b75878b85abf9476ad596fbcb06b2"},
    {"kLfoSquareUnipolarC1", kLfoSquareUnipolarC1, "ed4fb6eb09c3315f3408e847789d03cc64183782eac4d7bb73f57ba7597127c8"},
    {"squareBipolarValues", squareBipolarValues, "cdc517866ecb2ea20fa460fda5a97f9567a84e9482ee4c7d46222d6bb1ed4d25"},
    {"squareBipolarDifferences", squareBipolarDifferences, "34959c1929a45374d1753617cf3380daed9ce959e8fe56ba59d9a176e1bc0d68"},
    {"squareBipolarC3", squareBipolarC3, "3dcbd86eb2e7252f5c2c41461d84dc6d3c4674594e7ecb980ea94d4e2156da8e"},
    {"squareBipolarC2", squareBipolarC2, "8d11e5fed82944afa8e294afbfd4c5d03b2b75878b85abf9476ad596fbcb06b2"},
    {"squareBipolarC1", squareBipolarC1, "ed4fb6eb09c3315f3408e847789d03cc64183782eac4d7bb73f57ba7597127c8"},
    {"triangleUnipolarValues", triangleUnipolarValues, "01bf1c20ba336451900feb54ba3dc0d49272fa03f818554ef95f6037b195e9d0"},
    {"triangleUnipolarDifferences", triangleUnipolarDifferences, "a3cc338813eff563b69f958780b6abad0d5aa4ecc70482a2b689c7bf5ad4343c"},
    {"triangleUnipolarC3", triangleUnipolarC3, "48a5ee7d2fcd28b473c4be65262907b335afd859be9fa33668e589d2286c535c"},
    {"triangleUnipolarC2", triangleUnipolarC2, "eb50410c244d86000d92fab30ebd4181bcf813f7c732601bcd98a8c9ca07819a"},
    {"triangleUnipolarC1", triangleUnipolarC1, "4aa22613f22ea2fbe35ba4c35e1a948ada7ad5e3abe565da8d7a798ada48661f"},
    {"triangleBipolarValues", triangleBipolarValues, "86615d9a8a59dd055d3adefc5858d5dbf8e320f19fe895024abca911704a98c0"},
    {"triangleBipolarDifferences", triangleBipolarDifferences, "4e60f1b69be6094c273e3624e8bb1013d120b061a85e8d5cdd0c59726596b795"},
    {"triangleBipolarC3", triangleBipolarC3, "e495e6a6056efafcb2743fe43c79ab36ada74a2d2e395a8d1fe54d7c936efed2"},
    {"triangleBipolarC2", triangleBipolarC2, "2aa68a5edeaf5221ee78ca09762b9af4cdf56a0ad275028281d2deb17a5a771a"},
    {"triangleBipolarC1", triangleBipolarC1, "96342cb0e0b52c8c8f8279d630773a2a9d4129d0ce848170e4f1da428c76a485"},
};
} // namespace

// A mismatch tells that a table changed, not which entry or by how much. EXPECT rather than ASSERT
// lets the loop go on, so one run lists all the tables that moved.
TEST (LfoTableDigestTest, EveryTableMatchesItsShippedDigest)
{
    for (const auto& pinned : pinnedTables)
    {
        // The length is in bytes: 8 for a double times 4096 entries gives 32,768. Hashing raw
        // memory ties the result to the byte order of the machine, and it separates 0.0 from -0.0,
        // which compare equal as numbers.
        const juce::SHA256 digest (pinned.table, sizeof (double) * (size_t) lfoTableLength);
        EXPECT_EQ (digest.toHexString().toStdString(), pinned.sha256) << pinned.name;
    }
}

TEST (LfoTableDigestTest, EveryTableHasOnePeriodAndNoNegativeZero)
{
    // Five waveforms times two polarities times five arrays: values, differences and three cubic
    // coefficients. A row added to or dropped from the list has to be matched here.
    EXPECT_EQ (std::size (pinnedTables), 50u);
    // std::size works on the declared arrays, not on the pointers kept in the list, so three
    // tables are sampled by name. The 4096 entries are one period without a repeated first entry
    // at the end, so a reader has to wrap index 4096 to 0 itself.
    EXPECT_EQ (std::size (kLfoSineUnipolarValues), 4096u);
    EXPECT_EQ (std::size (triangleBipolarC1), 4096u);
    EXPECT_EQ (std::size (sawDownUnipolarDeltas), 4096u);
    for (const auto& pinned : pinnedTables)
    {
        // -0.0 == 0.0 is true, so a comparison of values would let a stray sign bit through.
        EXPECT_EQ (countNegativeZeros (pinned.table), 0) << pinned.name;
        EXPECT_EQ (countIf (pinned.table, [] (int, double v)
                            { return !std::isfinite (v); }),
                   0)
            << pinned.name;
    }
}
