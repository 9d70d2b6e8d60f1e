/*
 * Runs FolderAnalysis over real and generated recordings and checks that its results depend
 * neither on the number of threads nor on the memory at hand. The helper analyse drives one run,
 * turns each result into text as it is handed over, and notes order, calling thread and counters
 * in a Run for the tests to compare. Other tests bound how far the threads work ahead, check that
 * the stop question is asked by one thread at a time, and lower the process's data limit so that a
 * file has to be analysed a second time.
 */
#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/FolderAnalysis.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sys/resource.h>
#include <thread>

using corpusmaker::FileAnalyser;
using corpusmaker::FolderAnalysis;
using corpusmaker::MediaFolder;
using corpusmaker::StopLatch;

namespace
{
const std::vector<int> twoRates{44100, 48000};

// Real recordings in every format, at the build's rates and others, and entries that are no sound.
struct MixedMedia
{
    // Declared before folder, whose initialiser calls temp.get().
    sonaplex::test::ScopedTempFolder temp;
    juce::File folder = temp.get().getChildFile ("media");

    // The results of the conversions are not looked at here. A recording that was not made shows
    // up as a count below nine in the first test.
    MixedMedia()
    {
        using corpusmaker::test::convertWithSox;
        using corpusmaker::test::sonicPiSample;
        folder.createDirectory();
        convertWithSox (sonicPiSample ("loop_amen"), folder.getChildFile ("amen stereo.wav"));
        convertWithSox (sonicPiSample ("ambi_choir"), folder.getChildFile ("choir 48k.wav"), {"-r", "48000"});
        convertWithSox (sonicPiSample ("ambi_drone"), folder.getChildFile ("drone.ogg"));
        convertWithSox (sonicPiSample ("bass_voxy_c"), folder.getChildFile ("bass.aif"));
        convertWithSox (sonicPiSample ("ambi_piano"), folder.getChildFile ("piano 96k.wav"), {"-r", "96000", "-c", "1"});
        convertWithSox (sonicPiSample ("loop_tabla"), folder.getChildFile ("tabla.wav"));
        convertWithSox (sonicPiSample ("drum_heavy_kick"), folder.getChildFile ("kick.wav"));
        folder.getChildFile ("broken.wav").replaceWithText ("not a sound");
        folder.getChildFile ("notes.txt").replaceWithText ("not a sound either");
    }

    // Repeats the same listing to get a longer run without more files on disk: 6 copies of the 9
    // entries give 54.
    std::vector<MediaFolder::Entry> entries (int copies = 1) const
    {
        std::vector<MediaFolder::Entry> all;
        const auto listed = MediaFolder::list (folder);
        for (int i = 0; i < copies; ++i)
            all.insert (all.end(), listed.begin(), listed.end());
        return all;
    }
};

// Everything a result holds, so that two results compare equal only when every byte does.
std::string describe (const FileAnalyser::Result& result)
{
    // The "|kind " marker written below is also searched for by the first test, which reads the
    // one digit after it, so the two have to change together.
    std::string text = (result.stopped ? "stopped|" : "|") + result.hash.toStdString();
    for (const auto& rate : result.rates)
    {
        text += "|kind " + std::to_string (static_cast<int> (rate.kind)) + " " + rate.reason.toStdString() + " rows";
        for (size_t row = 0; row < rate.rows.size(); ++row)
        {
            text += " " + std::to_string (rate.rows.blockStarts[row]);
            for (int c = 0; c < FileAnalyser::Rows::textColumns; ++c)
            {
                // A column is a pointer and a length into the shared text of all rows, so the
                // string is built from both and not from the pointer alone.
                const auto [value, length] = rate.rows.column (row, c);
                text += "," + std::string (value, static_cast<size_t> (length));
            }
        }
    }
    return text;
}

// The kinds of a result and a hash of all of it, built without holding its text twice.
std::string fingerprint (const FileAnalyser::Result& result)
{
    uint64_t hash = 14695981039346656037ull;
    // Each byte is mixed in before the multiplication, so the order of the bytes counts as well as
    // their values. The unsigned product wraps around at 64 bits, which is well defined.
    const auto add = [&hash] (const char* bytes, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            hash = (hash ^ static_cast<unsigned char> (bytes[i])) * 1099511628211ull;
    };
    std::string kinds;
    add (result.hash.toRawUTF8(), result.hash.getNumBytesAsUTF8());
    for (const auto& rate : result.rates)
    {
        kinds += std::to_string (static_cast<int> (rate.kind)) + " ";
        add (rate.reason.toRawUTF8(), rate.reason.getNumBytesAsUTF8());
        add (reinterpret_cast<const char*> (rate.rows.blockStarts.data()), rate.rows.blockStarts.size() * sizeof (int32_t));
        add (rate.rows.text.data(), rate.rows.text.size());
        // The column ends are hashed along with the text, since the same characters divided
        // differently into columns would otherwise give the same hash.
        add (reinterpret_cast<const char*> (rate.rows.textEnds.data()), rate.rows.textEnds.size() * sizeof (uint32_t));
    }
    // The kinds come first and in clear, so a caller can check the start of the string for the
    // expected kind.
    return kinds + std::to_string (hash) + (result.stopped ? " stopped" : "");
}

struct Run
{
    FolderAnalysis::Outcome outcome = FolderAnalysis::Outcome::ended;
    std::vector<std::string> results; // in the order they were handed over
    // Turns false at the first result delivered on another thread and stays false from then on.
    bool allOnCallingThread = true;
    size_t peakFilesAhead = 0;
    int filesAnalysedAgain = 0;
};

// Without a budget the default of FolderAnalysis applies, and without a check nothing asks for a
// stop. onResult runs after a result has been recorded and can delay the hand-over.
Run analyse (const std::vector<MediaFolder::Entry>& entries, int threads, std::optional<int64_t> budget = {}, std::function<void (size_t)> onResult = {}, std::function<bool()> check = {})
{
    // Declared before the analysis that is given it, so it is destroyed after it.
    StopLatch stop;
    stop.reset (std::move (check));
    FolderAnalysis analysis (twoRates, threads, stop);
    if (budget)
        analysis.setMemoryBudget (*budget);

    Run run;
    const auto caller = std::this_thread::get_id();
    run.outcome = analysis.run (entries, [&] (size_t index, FileAnalyser::Result& result)
                                {
                                    run.allOnCallingThread = run.allOnCallingThread && std::this_thread::get_id() == caller;
                                    // The number of results stored so far is the index due next,
                                    // so a skipped, repeated or early result fails here.
                                    EXPECT_EQ (index, run.results.size()) << "handed over out of order";
                                    run.results.push_back (describe (result));
                                    if (onResult)
                                        onResult (index);
                                    return true; });
    // Both counters are read once the run has ended and describe the whole of it.
    run.peakFilesAhead = analysis.getPeakFilesAhead();
    run.filesAnalysedAgain = analysis.getFilesAnalysedAgain();
    return run;
}
} // namespace

TEST (FolderAnalysisTest, ResultsAreTheSameWhateverTheThreadsAndTheMemoryBudget)
{
    MixedMedia media;
    const auto entries = media.entries();
    // Seven recordings, the broken one and the text file: entries that are no sound are listed too
    // and get a result of their own.
    ASSERT_EQ (entries.size(), 9u);

    // One thread with the default budget sets the reference for all the cases below.
    const auto reference = analyse (entries, 1);
    ASSERT_EQ (reference.outcome, FolderAnalysis::Outcome::completed);
    ASSERT_EQ (reference.results.size(), entries.size());
    // The folder holds every kind of result, so that every kind is compared below.
    const auto kinds = [&] (const juce::String& name)
    {
        // Returns the kind at the first rate only, as one digit; a name that is not in the list
        // gives an empty string, which matches no kind.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return juce::String (reference.results[i]).fromFirstOccurrenceOf ("|kind ", false, false).substring (0, 1);
        return juce::String();
    };
    EXPECT_EQ (kinds ("amen stereo.wav"), juce::String (static_cast<int> (FileAnalyser::Kind::analysed)));
    EXPECT_EQ (kinds ("kick.wav"), juce::String (static_cast<int> (FileAnalyser::Kind::tooShort)));
    EXPECT_EQ (kinds ("broken.wav"), juce::String (static_cast<int> (FileAnalyser::Kind::unreadable)));
    EXPECT_EQ (kinds ("notes.txt"), juce::String (static_cast<int> (FileAnalyser::Kind::skipped)));

    struct Case
    {
        const char* what;
        int threads;
        std::optional<int64_t> budget;
    };
    const Case cases[] = {
        {"four threads", 4, {}},
        {"more threads than files", 16, {}},
        {"a budget for about one file: the others wait", 3, int64_t{4} << 20},
        {"every file over the budget: alone, one rate at a time", 4, int64_t{1}},
    };
    for (const auto& c : cases)
    {
        const auto run = analyse (entries, c.threads, c.budget);
        EXPECT_EQ (run.outcome, FolderAnalysis::Outcome::completed) << c.what;
        EXPECT_TRUE (run.allOnCallingThread) << c.what;
        ASSERT_EQ (run.results.size(), reference.results.size()) << c.what;
        // Compared inside EXPECT_TRUE so that a difference names the file instead of printing the
        // full text of two results.
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_TRUE (run.results[i] == reference.results[i]) << c.what << ": " << entries[i].name;
    }
}

TEST (FolderAnalysisTest, FilesAreAnalysedAtMostAWindowAheadOfTheOneHandedOver)
{
    MixedMedia media;
    const auto entries = media.entries (6);
    const int threads = 2;

    // The first result is held up, as a slow disk write would: the threads go ahead, but only so far.
    const auto run = analyse (entries, threads, {}, [] (size_t index)
                              {
                                  if (index == 0)
                                      std::this_thread::sleep_for (std::chrono::milliseconds (300)); });
    EXPECT_EQ (run.outcome, FolderAnalysis::Outcome::completed);
    EXPECT_EQ (run.results.size(), entries.size());
    // The threads must have gone ahead while the first result was held up; without this lower
    // bound, a run that worked strictly one file after another would pass as well.
    EXPECT_GE (run.peakFilesAhead, static_cast<size_t> (threads));
    EXPECT_LE (run.peakFilesAhead, FolderAnalysis::windowFor (threads));
    // Keeps the upper bound meaningful: with a window as large as the 54 entries, the threads
    // could not exceed it whatever they did.
    EXPECT_LT (FolderAnalysis::windowFor (threads), entries.size());
}

TEST (FolderAnalysisTest, TheStopCheckIsAskedByOneThreadAtATimeAndAStopEndsTheRun)
{
    MixedMedia media;
    const auto entries = media.entries (3);

    struct Case
    {
        int threads;
        // Counted from 1, so a value of 1 says stop at the very first question.
        int stopAtCall;
    };
    for (const auto& c : {Case{4, 1}, Case{4, 30}, Case{4, 200}, Case{1, 30}})
    {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        int calls = 0; // guarded by the latch: the check is never asked twice at once
        std::set<std::thread::id> askers;
        const auto run = analyse (entries, c.threads, {}, {}, [&]
                                  {
                                      // A second thread that enters before the first has left
                                      // raises the count to 2. Both values are atomic, so that an
                                      // overlap is noticed rather than becoming a data race
                                      // itself.
                                      if (++inside > 1)
                                          overlapped = true;
                                      askers.insert (std::this_thread::get_id());
                                      // Gives the other threads a chance to run while this one is
                                      // still inside, which makes an overlap more likely to show.
                                      std::this_thread::yield();
                                      const auto stop = ++calls >= c.stopAtCall;
                                      --inside;
                                      return stop; });
        EXPECT_EQ (run.outcome, FolderAnalysis::Outcome::stopped) << c.threads << " threads, stop at " << c.stopAtCall;
        EXPECT_FALSE (overlapped) << c.threads << " threads";
        // Exactly the stopping call and not one more: the answer has to be remembered for all
        // threads.
        EXPECT_EQ (calls, c.stopAtCall) << "asked again after saying stop";
        EXPECT_LT (run.results.size(), entries.size());
        // Only the case with 200 calls qualifies. In the shorter runs a single thread might have
        // asked every question, so nothing could be concluded from them.
        if (c.threads > 1 && c.stopAtCall > 100)
        {
            EXPECT_GT (askers.size(), 1u) << "the analysis threads ask, not only the calling thread";
        }
    }
}

TEST (FolderAnalysisTest, AFileThatRunsOutOfMemoryAmongOthersIsAnalysedAgainAlone)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's own memory makes the data limit this test sets meaningless";
#endif
    // Two recordings of 150 s at the build's rate (read without resampling), 29 MB of samples each:
    // under a data limit with room for one file beside the threads, two files analysed at once run
    // out of memory, and the one that did must be analysed again alone rather than skipped.
    sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile ("long");
    folder.createDirectory();
    // The -R option makes the noise repeatable. The volumes of 0.3 and 0.5 give the two files
    // different contents, so results that were swapped would not match the reference.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ (corpusmaker::test::runProcess ({"sox", "-R", "-n", "-r", "48000", "-c", "1", "-b", "16", folder.getChildFile ("long " + juce::String (i) + ".wav").getFullPathName(), "synth", "150", "pinknoise", "vol", juce::String (0.3 + 0.2 * i)})
                       .exitCode,
                   0);
    const auto entries = MediaFolder::list (folder);
    const std::vector<int> rate{48000};
    const auto fileBytes = int64_t{48000} * 150 * static_cast<int64_t> (sizeof (float));
    const int threads = 2;

    // Keeps only a short fingerprint of each result, so the results of earlier files take up next
    // to no memory when the limit is in force.
    const auto analyseAt = [&] (int threadCount)
    {
        StopLatch stop;
        FolderAnalysis analysis (rate, threadCount, stop);
        std::vector<std::string> results;
        const auto outcome = analysis.run (entries, [&] (size_t, FileAnalyser::Result& result)
                                           { results.push_back (fingerprint (result)); return true; });
        EXPECT_EQ (outcome, FolderAnalysis::Outcome::completed);
        return std::make_pair (results, analysis.getFilesAnalysedAgain());
    };
    // Made on one thread and before the limit is set, so both files have been analysed with memory
    // to spare.
    const auto reference = analyseAt (1).first;
    for (const auto& result : reference)
        ASSERT_TRUE (juce::String (result).startsWith (juce::String (static_cast<int> (FileAnalyser::Kind::analysed)))) << result;

    // The data this process holds between builds, the threads' stacks, and one file's samples with
    // room for what its analysis holds beside them: two files' samples do not fit.
    const auto dataInUse = juce::File ("/proc/self/status").loadFileAsString().fromFirstOccurrenceOf ("VmData:", false, false).trim().getLargeIntValue() * 1024;
    // One file's samples take 48000 * 150 * 4 = 28.8 million bytes, and 8/5 of that is 46.08
    // million. One file leaves about 17 million for its analysis, while two would need 57.6
    // million. The thread stacks are added because they count as data too.
    const auto limit = dataInUse + threads * static_cast<int64_t> (FolderAnalysis::threadStackBytes) + fileBytes * 8 / 5;

    struct rlimit previous
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_DATA, &previous), 0);
    // A copy, so that the hard limit stays as it was; only the soft limit is lowered, and a
    // process may raise that again without special rights.
    struct rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t> (limit);
    ASSERT_EQ (::setrlimit (RLIMIT_DATA, &limited), 0);
    const auto [results, analysedAgain] = analyseAt (threads);
    // Restored before the results are checked, as the checks and their messages need memory of
    // their own.
    ASSERT_EQ (::setrlimit (RLIMIT_DATA, &previous), 0);

    // Exactly one: one file runs out and is repeated, the other completes. A count of 0 would mean
    // that the limit was too generous to test anything.
    EXPECT_EQ (analysedAgain, 1) << "the limit did not make the files analysed at once run out of memory";
    EXPECT_EQ (results, reference) << "a file was skipped, or analysed alone differs";
}
