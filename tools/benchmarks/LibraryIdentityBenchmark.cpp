// Whether the libraries folder's library of a name is the one a session names under another home,
// as a voice's loader asks before it reads a library named from outside the libraries folder: two
// libraries of 2,000 sounds each (the same sounds under other identifiers), their sound lists read
// the first time (each database file changed before every look) and read again (the lists kept
// while the files stay as they are).

#include <CommonSource/Audio/Library/LibraryIdentity.h>
#include <Source/Constants/LibraryFolders.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>

#include <sys/time.h>

namespace
{
constexpr int numSounds = 2000;

/** The session's library under another home and the libraries folder's library of its name. */
class Namesakes
{
public:
    Namesakes()
    {
        named = make (home.folder.getChildFile ("another home/Sonaplex Libraries/Namesake"), 3000000);
        if (error.isEmpty())
            local = make (getLibrariesFolder().getChildFile ("Namesake"), 5000000);
    }

    /** Gives both databases a new modification time, so their lists are read again. */
    void touch() const
    {
        for (const auto& folder : {named, local})
            ::utimes (database (folder).getFullPathName().toRawUTF8(), nullptr);
    }

    static juce::File database (const juce::File& folder) { return folder.getChildFile ("Clustering/48000/Clustered_48000_256.db"); }

    sonaplex::bench::TemporaryDataHome home{"library-identity"};
    juce::File named, local;
    juce::String error;

private:
    // A library's sound list as the builder writes it, identifiers from firstId on.
    juce::File make (const juce::File& folder, int firstId)
    {
        const auto file = database (folder);
        if (home.isKept() && file.existsAsFile())
            return folder;
        folder.deleteRecursively();
        file.getParentDirectory().createDirectory();
        const auto sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                         + juce::String (numSounds - 1) + ") INSERT INTO hashcodeTOfilename SELECT " + juce::String (firstId)
                         + " + i, printf('%032x', i * 7919), 'sound' || i || '.wav', '/media/sound' || i || '.wav' FROM n;"
                           "INSERT INTO hashcodeTOfilename VALUES (1111111, '11111111111111111111111111111111', 'silence', '');";
        juce::String output;
        if (!sonaplex::bench::runTool ({"sqlite3", "-batch", file.getFullPathName(), sql}, output))
            error = "sqlite3 failed: " + output;
        return folder;
    }
};

Namesakes& namesakes()
{
    static Namesakes made;
    return made;
}

void judge (benchmark::State& state, bool firstLook)
{
    auto& libraries = namesakes();
    if (libraries.error.isNotEmpty())
    {
        state.SkipWithError (libraries.error.toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        if (firstLook)
        {
            state.PauseTiming();
            libraries.touch();
            state.ResumeTiming();
        }
        const auto verdict = sonaplex::audio::LibraryIdentity::judgeNamesake (libraries.named.getFullPathName(), libraries.local, getLibrariesFolder(), []
                                                                              { return false; });
        if (verdict.kind != sonaplex::audio::LibraryIdentity::Verdict::Kind::same)
        {
            state.SkipWithError ("the two libraries were not found the same");
            return;
        }
    }
    state.counters["sounds"] = numSounds;
}

void BM_JudgeNamesakeFirstLook (benchmark::State& state)
{
    judge (state, true);
}

void BM_JudgeNamesakeListsKept (benchmark::State& state)
{
    judge (state, false);
}
} // namespace

BENCHMARK (BM_JudgeNamesakeFirstLook)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JudgeNamesakeListsKept)->Unit (benchmark::kMillisecond);
