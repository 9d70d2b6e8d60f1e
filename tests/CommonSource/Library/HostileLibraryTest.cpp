#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "VoiceTestRig.h"
#include "Watchdog.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
bool makeFifo (const juce::File& file)
{
    file.deleteFile();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

bool makeLink (const juce::String& target, const juce::File& link)
{
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

// A library of one sound made by sox; the sound lies in a media folder of its own.
struct OwnLibrary
{
    juce::File folder, sound;
};

OwnLibrary ownLibrary (const juce::String& name, const juce::String& sourceSample)
{
    const auto media = getLibrariesFolder().getSiblingFile ("hostile media " + name);
    media.deleteRecursively();
    media.createDirectory();
    const auto sound = media.getChildFile ("sound.wav");
    if (!convertWithSox (sonicPiSample (sourceSample), sound))
        return {};
    getLibrariesFolder().getChildFile (name).deleteRecursively();
    if (!buildLibrary (media, name, getLibrariesFolder()).existsAsFile())
        return {};
    return {getLibrariesFolder().getChildFile (name), sound};
}

// Stores the file's present MD5 as its sound's hash, as if the library had been built from it.
bool rehash (const juce::File& libraryFolder, const juce::File& sound)
{
    const auto digest = juce::MD5 (sound).toHexString();
    return runSqlite (databaseOf (libraryFolder), "UPDATE hashcodeTOfilename SET hashcode = '" + digest + "';").exitCode == 0;
}

// Makes another file the library's only sound, with its name, place and hash.
bool replaceSound (const juce::File& libraryFolder, const juce::File& sound)
{
    const auto digest = juce::MD5 (sound).toHexString();
    return runSqlite (databaseOf (libraryFolder), "UPDATE hashcodeTOfilename SET hashcode = '" + digest + "', filename = '" + sound.getFileName() + "', fileURL = '" + sound.getFullPathName() + "';")
               .exitCode
           == 0;
}

// Ten minutes of silence at 8 kHz, compressed: a 2 MB file that decodes to 18.3 MB (made once).
const juce::File& tenSilentMinutes()
{
    static const juce::File file = []
    {
        const auto ogg = getLibrariesFolder().getSiblingFile ("ten silent minutes.ogg");
        if (!ogg.existsAsFile())
            runProcess ({"sox", "-n", "-r", "8000", "-c", "1", ogg.getFullPathName(), "trim", "0", "600"});
        return ogg;
    }();
    return file;
}

// The CRC of an Ogg page (polynomial 0x04c11db7, no reflection), over the page with its CRC zeroed.
juce::uint32 oggCrc (const unsigned char* page, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<juce::uint32> (page[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Makes an Ogg file's last page claim frames: the stream then says it is that long, whatever it holds.
bool claimOggFrames (const juce::File& ogg, juce::int64 frames)
{
    juce::MemoryBlock bytes;
    if (!ogg.loadFileAsData (bytes) || bytes.getSize() < 64)
        return false;
    auto* data = static_cast<unsigned char*> (bytes.getData());
    size_t last = bytes.getSize() - 27;
    while (last > 0 && std::memcmp (data + last, "OggS", 4) != 0)
        --last;
    const auto segments = static_cast<size_t> (data[last + 26]);
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        size += data[last + 27 + i];
    if (last + size != bytes.getSize())
        return false;
    for (int i = 0; i < 8; ++i)
        data[last + 6 + static_cast<size_t> (i)] = static_cast<unsigned char> ((static_cast<juce::uint64> (frames) >> (8 * i)) & 0xff);
    std::memset (data + last + 22, 0, 4);
    const auto crc = oggCrc (data + last, size);
    for (int i = 0; i < 4; ++i)
        data[last + 22 + static_cast<size_t> (i)] = static_cast<unsigned char> ((crc >> (8 * i)) & 0xff);
    return ogg.replaceWithData (bytes.getData(), bytes.getSize());
}

// Writes claimedFrames into the data chunk of a 16-bit mono WAV, leaving its bytes as they are.
bool claimFrames (const juce::File& wav, juce::uint32 claimedFrames)
{
    juce::MemoryBlock bytes;
    if (!wav.loadFileAsData (bytes))
        return false;
    auto* data = static_cast<char*> (bytes.getData());
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            const auto size = juce::ByteOrder::swapIfBigEndian (claimedFrames * 2u);
            std::memcpy (data + i + 4, &size, 4);
            return wav.replaceWithData (bytes.getData(), bytes.getSize());
        }
    return false;
}

// Overwrites every page after the first (the schema) with garbage: the tables' pages are damaged.
bool garblePages (const juce::File& database)
{
    juce::MemoryBlock bytes;
    if (!database.loadFileAsData (bytes) || bytes.getSize() < 8192)
        return false;
    const auto pageSize = (static_cast<size_t> (static_cast<unsigned char> (bytes[16])) << 8) | static_cast<unsigned char> (bytes[17]);
    juce::Random random (99);
    for (size_t i = pageSize; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (random.nextInt (256));
    return database.replaceWithData (bytes.getData(), bytes.getSize());
}

struct Outcome
{
    int state = -1;
    VoiceEvents events;
    juce::StringArray records;
    int64_t decodedBytes = 0;
};

// Loads a library on one voice until its load ends (or playing), then deletes the voice.
void loadAndDelete (const juce::String& path, Outcome& outcome)
{
    auto rig = std::make_unique<VoiceTestRig>();
    takeRecordTexts();
    rig->setLibraryPath (path);
    juce::AudioBuffer<float> hop (2, 256);
    // Until the voice plays, or its load has ended without it: the loader counts a load finished
    // a moment before it lets the audio thread start the library, so a count alone is too early.
    sonaplex::test::pumpUntil ([&]
                               {
                                   hop.clear();
                                   rig->processHop (hop);
                                   const auto state = rig->voice->getState();
                                   return state == TessivDSP::playing || (rig->voice->getNumLoadsFinished() > 0 && state == TessivDSP::stopped); },
                               sonaplex::test::waitLimitMs);
    for (int i = 0; i < 4; ++i)
        rig->processHop (hop);
    // The loader's reports were queued before its load ended: delivered now, not by the timer.
    rig->voice->deliverReports();
    outcome.state = rig->voice->getState();
    outcome.decodedBytes = rig->voice->getDecodedBytes();
    outcome.events = rig->events;
    outcome.records = takeRecordTexts();
    rig.reset();
}
} // namespace

TEST (HostileLibraryTest, EachHostileLibraryEndsInATrueReportAndNeverBlocksTheLoader)
{
    struct Case
    {
        const char* name;
        std::function<juce::String()> make;
        bool plays;
        const char* line;                   // the failure's report line, "" for none
        std::vector<const char*> mentioned; // texts the reports must hold
        bool filesMissing;
        std::vector<const char*> unsaid = {}; // texts no report may hold
    };

    const std::vector<Case> cases{
        {"a sound that is a FIFO", []
         {
             const auto library = ownLibrary ("Fifo Sound", "ambi_glass_rub");
             return library.folder.isDirectory() && makeFifo (library.sound) ? library.folder.getFullPathName() : juce::String();
         },
         false,
         "",
         {},
         true},
        {"a database that is a FIFO", []
         {
             const auto folder = getLibrariesFolder().getChildFile ("Fifo Database");
             folder.deleteRecursively();
             const auto database = databaseOf (folder);
             database.getParentDirectory().createDirectory();
             return makeFifo (database) ? folder.getFullPathName() : juce::String();
         },
         false,
         "162",
         {"Clustered_44100_256.db\": a named pipe (FIFO), not a regular file", "/Clustering/44100/Clustered_44100_256.db\" is a named pipe (FIFO), not a database file. Remove it"},
         false,
         {"is missing", "deleted"}},
        {"a database at another rate that is a FIFO", []
         {
             const auto folder = getLibrariesFolder().getChildFile ("Fifo Database Elsewhere");
             folder.deleteRecursively();
             const auto database = folder.getChildFile ("Clustering/48000/Clustered_48000_256.db");
             database.getParentDirectory().createDirectory();
             return makeFifo (database) ? folder.getFullPathName() : juce::String();
         },
         false,
         "162",
         {"/Clustering/48000/Clustered_48000_256.db\" is a named pipe (FIFO), not a database file"},
         false,
         {"is missing", "deleted"}},
        {"a library that is a link that loops", []
         {
             const auto link = getLibrariesFolder().getChildFile ("Looping Kit");
             link.deleteRecursively();
             return makeLink (link.getFullPathName(), link) ? link.getFullPathName() : juce::String();
         },
         false,
         "521",
         {"The library \"Looping Kit\" is not loaded: \"", "/Looping Kit\" is a link that loops (following it leads back to it), not a library's folder."},
         false,
         {"deleted"}},
        {"a library that is a FIFO", []
         {
             const auto fifo = getLibrariesFolder().getChildFile ("Piped Kit");
             fifo.deleteRecursively();
             return makeFifo (fifo) ? fifo.getFullPathName() : juce::String();
         },
         false,
         "521",
         {"/Piped Kit\" is a named pipe (FIFO), not a library's folder."},
         false,
         {"deleted"}},
        {"a samples path file that is a FIFO", []
         {
             const auto folder = copyOfRealLibrary ("Fifo Samples Path");
             return makeFifo (folder.getChildFile ("NewSamplesPath.txt")) ? folder.getFullPathName() : juce::String();
         },
         true,
         "",
         {},
         false},
        {"links that leave the library, loop or lead nowhere", []
         {
             const auto folder = copyOfRealLibrary ("Linked Away");
             const auto ok = makeLink ("/", folder.getChildFile ("outside"))
                             && makeLink ("../..", folder.getChildFile ("Clustering/44100/again"))
                             && makeLink ("/no/such/place", folder.getChildFile ("nowhere"))
                             && makeLink (getRealLibrary().database.getFullPathName(), folder.getChildFile ("Clustering/elsewhere.db"));
             return ok ? folder.getFullPathName() : juce::String();
         },
         true,
         "",
         {"/outside\": a link that leads outside the library", "/again\": a folder reached twice (a loop)", "/nowhere\": a link that leads nowhere or loops", "/elsewhere.db\": a link that leads outside the library"},
         false},
        {"a WAV header claiming a billion frames", []
         {
             const auto library = ownLibrary ("Lying Header", "ambi_glass_rub");
             const auto ok = library.folder.isDirectory() && claimFrames (library.sound, 1000000000u) && rehash (library.folder, library.sound);
             return ok ? library.folder.getFullPathName() : juce::String();
         },
         false,
         "426",
         {"/sound.wav\" cannot be read as a sound: it is cut short, its sound data ending before its header says."},
         false},
        {"a garbled database", []
         {
             const auto folder = copyOfRealLibrary ("Garbled Pages");
             return garblePages (databaseOf (folder)) ? folder.getFullPathName() : juce::String();
         },
         false,
         "302",
         {"cannot be read", "malformed"},
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto path = c.make();
        ASSERT_TRUE (path.isNotEmpty());
        Outcome outcome;
        {
            // A loader never waits on a special file: the load and the voice's deletion end.
            const sonaplex::test::Watchdog watchdog ("loading and deleting a voice on " + juce::String (c.name));
            loadAndDelete (path, outcome);
        }

        EXPECT_EQ (outcome.state == TessivDSP::playing, c.plays) << outcome.state;
        if (juce::String (c.line).isEmpty())
            EXPECT_TRUE (outcome.events.lines.isEmpty()) << outcome.events.messages.joinIntoString ("\n");
        else
            EXPECT_EQ (outcome.events.lines, juce::StringArray (c.line)) << outcome.events.messages.joinIntoString ("\n");
        EXPECT_EQ (outcome.events.missingLibraries.size(), c.filesMissing ? 1 : 0);
        const auto reports = outcome.records.joinIntoString ("\n");
        for (const auto* text : c.mentioned)
            EXPECT_TRUE (reports.contains (text)) << text << " not in:\n"
                                                  << reports << "\nreported: " << outcome.events.messages.joinIntoString ("\n");
        for (const auto* text : c.unsaid)
            EXPECT_FALSE (reports.contains (text) || outcome.events.messages.joinIntoString ("\n").contains (text)) << text << " in:\n"
                                                                                                                    << reports;
        if (!outcome.events.loading.empty())
        {
            EXPECT_FALSE (outcome.events.loading.back());
        }
    }
}

TEST (HostileLibraryTest, AWavHeaderClaimingMoreThanItsBytesIsRefusedAsCutShortAndNothingIsDecoded)
{
    // Corpusmaker refuses such a file; the voice reads by the same rule, and sizes nothing by the claim.
    const auto library = ownLibrary ("Lying Header Sized", "ambi_glass_rub");
    ASSERT_TRUE (library.folder.isDirectory());
    ASSERT_TRUE (claimFrames (library.sound, 1000000000u));
    ASSERT_TRUE (rehash (library.folder, library.sound));

    Outcome outcome;
    loadAndDelete (library.folder.getFullPathName(), outcome);
    EXPECT_NE (outcome.state, TessivDSP::playing);
    EXPECT_EQ (outcome.decodedBytes, 0);
    EXPECT_TRUE (outcome.records.joinIntoString ("\n").contains ("it is cut short")) << outcome.records.joinIntoString ("\n");
}

TEST (HostileLibraryTest, DeletingAVoiceMidLoadReturnsWithinASecond)
{
    // A library whose search meets a deep, looping tree of links and many sounds to check.
    const auto folder = copyOfRealLibrary ("Busy Loader");
    auto nested = folder;
    for (int depth = 0; depth < 20; ++depth)
    {
        nested = nested.getChildFile ("level" + juce::String (depth));
        nested.createDirectory();
        makeLink ("..", nested.getChildFile ("back"));
    }
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        auto rig = std::make_unique<VoiceTestRig>();
        rig->setLibraryPath (folder.getFullPathName());
        juce::Thread::sleep (attempt * 3);
        const sonaplex::test::Watchdog watchdog ("deleting a voice that walks a folder of links, attempt " + juce::String (attempt));
        rig.reset();
    }
}

TEST (HostileLibraryTest, ALoadThatRunsOutOfMemoryIsReportedAndTheLoaderLivesOn)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer maps its shadow memory past the address-space limit this test sets";
#endif
    // Ten seconds of compressed silence whose stream claims an hour at 44.1 kHz: 635 MB, well
    // within the default budget, but not within what the process may map while it loads.
    const auto library = ownLibrary ("Silence Past Memory", "ambi_glass_rub");
    ASSERT_TRUE (library.folder.isDirectory());
    const auto ogg = library.sound.getSiblingFile ("an hour.ogg");
    ASSERT_EQ (runProcess ({"sox", "-n", "-r", "44100", "-c", "1", ogg.getFullPathName(), "trim", "0", "10"}).exitCode, 0);
    ASSERT_TRUE (claimOggFrames (ogg, 3600ll * 44100));
    ASSERT_TRUE (replaceSound (library.folder, ogg));

    // The loader first loads a library as usual, so that it has its own memory arena before the limit.
    VoiceTestRig rig;
    ASSERT_TRUE (rig.loadAndPlay (getRealLibrary().libraryFolder.getFullPathName()));
    const auto loadsBefore = rig.voice->getNumLoadsFinished();
    rig.voice->deliverReports();
    rig.events = {};
    takeRecordTexts();

    // The address space is held to what the process has plus 64 MB while the library loads.
    struct rlimit original
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_AS, &original), 0);
    juce::int64 virtualBytes = 0;
    {
        std::ifstream status ("/proc/self/status");
        std::string key;
        while (status >> key)
            if (key == "VmSize:")
            {
                status >> virtualBytes;
                virtualBytes *= 1024;
                break;
            }
    }
    ASSERT_GT (virtualBytes, 0);
    struct rlimit tight = original;
    tight.rlim_cur = static_cast<rlim_t> (virtualBytes + (64ll << 20));
    ASSERT_EQ (::setrlimit (RLIMIT_AS, &tight), 0);
    rig.setLibraryPath (library.folder.getFullPathName());
    juce::AudioBuffer<float> hop (2, 256);
    const auto finished = sonaplex::test::pumpUntil ([&]
                                                     {
                                                         hop.clear();
                                                         rig.processHop (hop);
                                                         return rig.voice->getNumLoadsFinished() > loadsBefore; },
                                                     sonaplex::test::waitLimitMs);
    ::setrlimit (RLIMIT_AS, &original);
    ASSERT_TRUE (finished);
    // The report and the end of loading reach the message thread after the load has ended, in
    // messages of their own.
    sonaplex::test::pumpUntil ([&]
                               { return !rig.events.lines.isEmpty() && !rig.events.loading.empty() && !rig.events.loading.back(); },
                               sonaplex::test::waitLimitMs);

    EXPECT_EQ (rig.events.lines, juce::StringArray ("280")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_TRUE (rig.events.messages.joinIntoString ("\n").contains ("not enough memory")) << rig.events.messages.joinIntoString ("\n");
    EXPECT_EQ (rig.voice->getDecodedBytes(), 0);
    EXPECT_EQ (rig.voice->getBudget().getUsedBytes(), 0);
    ASSERT_FALSE (rig.events.loading.empty());
    EXPECT_FALSE (rig.events.loading.back());

    // The same loader then loads the next library.
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    const auto other = copyOfRealLibrary ("After Memory Ran Out");
    ASSERT_TRUE (rig.loadAndPlay (other.getFullPathName()));
}

TEST (HostileLibraryTest, ALibraryPastTheDecodedBoundIsRefusedByNameAndItsBytesStayFree)
{
    // Ten minutes of compressed silence: 18.3 MB decoded, past a bound of 16 MB.
    const auto library = ownLibrary ("Ten Silent Minutes", "ambi_glass_rub");
    ASSERT_TRUE (library.folder.isDirectory());
    ASSERT_TRUE (tenSilentMinutes().existsAsFile());
    ASSERT_TRUE (replaceSound (library.folder, tenSilentMinutes()));

    auto budget = std::make_shared<DecodedAudioBudget> (16ll << 20);
    VoiceTestRig rig;
    const vesk::ValueTreePath libraryPath (rig.root, "/customPresetData/libraryDataTree1");
    const vesk::ValueTreePath controlPath (rig.root, "/customPresetData/VoiceControlsTree1");
    TessivDSP voice (libraryPath, controlPath, 1, budget);
    VoiceEvents events;
    voice.addListener (&events);
    voice.prepare (44100.0, 256);

    libraryPath.findOrCreate (false).setProperty (kLibraryPropertyIds[0], library.folder.getFullPathName(), nullptr);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return voice.getNumLoadsFinished() > 0; },
                                            sonaplex::test::waitLimitMs));
    // The report reaches the message thread after the load has ended.
    sonaplex::test::pumpUntil ([&]
                               { return !events.lines.isEmpty(); },
                               sonaplex::test::waitLimitMs);
    EXPECT_EQ (events.lines, juce::StringArray ("281")) << events.messages.joinIntoString ("\n");
    const auto text = events.messages.joinIntoString ("\n");
    EXPECT_TRUE (text.contains ("The library Ten Silent Minutes is too large to load: 0.02 GB of audio")) << text;
    EXPECT_EQ (voice.getState(), TessivDSP::stopped);
    EXPECT_EQ (budget->getUsedBytes(), 0);

    // Within the bound the same voice loads the real library, holding its bytes until it lets go.
    libraryPath.findOrCreate (false).setProperty (kLibraryPropertyIds[0], getRealLibrary().libraryFolder.getFullPathName(), nullptr);
    juce::AudioBuffer<float> hop (2, 256);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            {
                                                hop.clear();
                                                voice.processMainEngine (hop);
                                                return voice.getState() == TessivDSP::playing; },
                                            sonaplex::test::waitLimitMs));
    EXPECT_GT (budget->getUsedBytes(), 0);
    EXPECT_EQ (budget->getUsedBytes(), voice.getDecodedBytes());
}
