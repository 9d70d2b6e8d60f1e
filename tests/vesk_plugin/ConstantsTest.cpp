/*
 * Pins constants that other code relies on by exact text, position or path, so that an accidental
 * edit shows up as a failed test. Most checks compare a constant directly; the analytics test also
 * needs a store fixture, because a setting there overrides the default.
 */
#include <Source/Constants/ShaderSources.h>
#include <Source/Constants/SharedColours.h>
#include <Source/Constants/SonaplexConstants.h>

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST (Constants, ShaderTextsHaveTheirExactLengthsAndEndInLineFeeds)
{
    EXPECT_EQ (kVisualiserVertexShader.length(), 357);
    EXPECT_EQ (kVisualiserFragmentShader.length(), 396);
    EXPECT_TRUE (kVisualiserVertexShader.endsWithChar ('\n'));
    // GLSL wants the version directive ahead of all other code, so nothing may be put before it.
    EXPECT_TRUE (kVisualiserFragmentShader.startsWith ("#version 120\n"));
    EXPECT_FALSE (kVisualiserVertexShader.contains ("\t"));
}

TEST (Constants, ListsAreReadByPosition)
{
    EXPECT_EQ (kNonAutomatablePropertyIds[5 + 2], "voiceTabIndex_2");
    EXPECT_EQ (kResponseTimeNames[1], "Medium");
    // The index works out as 5, counted from zero.
    EXPECT_EQ (kCompressorParameterIds[49 - 44], "Compressor_mix");
    EXPECT_EQ (kLibraryPropertyIds[0], "pLIBRARY_PATH");
    EXPECT_EQ (kLibraryPropertyIds[9], juce::String());
    // Joining the names checks their number, order and spelling in one comparison.
    EXPECT_EQ (kDynamicInputControlNames.joinIntoString (","), "Amplitude,Frequency,Bandwidth,Variation");
}

TEST (Constants, KeysKeepTheirStoredSpelling)
{
    EXPECT_EQ (kLibraryShouldBeDeletedKey, "ibrary_should_be_deleted");
    // The constant has to end in a space, or the result would be "Voice2".
    EXPECT_EQ (kEventCategoryVoice + juce::String (2), "Voice 2");
    EXPECT_EQ (kNoFileLoadedText, "no file loaded");
}

TEST (Constants, LibraryFoldersHangOffThePlatformRoots)
{
    const juce::File data (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}));
    EXPECT_EQ (getLibrariesFolder(), data.getChildFile ("Vantric/Sonaplex/Library/Sonaplex Libraries"));
    EXPECT_EQ (getLibrariesFolder(), getProgramDataFolder().getChildFile (kLibrariesSubfolder));
    EXPECT_EQ (getCustomThumbnailListFile().getFileName(), "CustomThumbnailPathList.txt");
    EXPECT_EQ (getCorpusmakerExecutable().getFileName(), "Corpusmaker");
}

TEST (Constants, AnalyticsPropertyIdIsASetting)
{
    // The default must be read before the fixture stores a setting.
    EXPECT_EQ (getAnalyticsPropertyId(), "UA-00000000-1");

    vesk::test::StoreFixture f;
    f.store.getGlobalConfig().setValue (juce::Identifier (kAnalyticsPropertyIdSetting), "UA-12345-6");
    EXPECT_EQ (getAnalyticsPropertyId(), "UA-12345-6");
}

TEST (Constants, TranslucentColoursBlend)
{
    EXPECT_EQ (kPanelFillColour.getARGB(), 0xff404a57u);
    EXPECT_FALSE (kPopupBackgroundColour.isOpaque());
    // 15 percent of 255 is 38.25, which gives 38, or 0x26.
    EXPECT_EQ (kWhite15Colour.getAlpha(), 0x26);
    const auto blended = kPanelFillColour.overlaidWith (kWhite60Colour);
    // An overlay that ignored its alpha would give exactly this opaque colour.
    EXPECT_NE (blended, kWhite60Colour.withAlpha (1.0f));
}
} // namespace
