#pragma once

#include "ClusteringSearch.h"
#include "DecodedAudioBudget.h"
#include "LoadReport.h"
#include "LoadTeller.h"
#include "SharedLibraryAudio.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sonaplex::audio
{
class LibraryLookAhead;

/**
    One library read off to the side, a step at a time: its folder located inside the libraries
    root, its database for the rate found and opened, its audio files checked by their hashes,
    its frame table read with the play states' regions, and its audio decoded (or taken from a
    voice that already plays it). Each step asks the stop check between files and inside long
    reads, hashes and queries. What it reads stays here until a voice takes it over.

    Reports go to the given function as they are made (the loading window's at once, what the read
    found once it is known to be of the library as it stands), each carried as it is: the voice's
    LoadTeller decides what is told. A reader is used on one loader thread at a time (a loader's,
    or the look ahead's through its stop checks); its static functions and setSettleLimitMs on any
    thread, those that look at the disk (stampOfLibrary, markOnDisk) on none the user waits on.
*/
class LibraryReader : private ClusteringSearch::Listener
{
public:
    /** The steps of a load, in order; the last is the loader's hand-over to the voice. */
    enum class Step
    {
        locate,
        findDatabase,
        openDatabase,
        checkFiles,
        readTables,
        loadAudio,
        install
    };

    /** Watches the steps (tests): called on the loader thread as each step begins, and as a
        loader's read returns (read through, failed or stopped), before the loader looks at why. */
    class StepObserver
    {
    public:
        virtual ~StepObserver() = default;
        virtual void stepStarted (Step step, bool forChoice) = 0;
        virtual void readReturned (bool /*forChoice*/) {}
    };

    /** A reader of the library folder path at rate (0 while the host has given none: then at a
        rate the library has, the lowest), reading its table with regions, holding its audio
        against budget and telling post what happens. */
    LibraryReader (const juce::String& path, double rate, const juce::String& regions, DecodedAudioBudget& budget, std::function<void (LoadReport)> post);

    /** Lets go of the audio it holds (its share of the budget goes back). */
    ~LibraryReader() override;

    /**
        Reads the library. False when stopped (the newer request takes over: no outcome); true
        when read through (isReady) or failed (its reports made). A library rebuilt in its place
        while it is read is read again, as the voice's LoadTeller::ReadCourse has it, until a read
        is of one library as it stands (or the library is given up on as one that keeps
        changing), so what is told is what is there once it is still: a failed read is made
        again between two stamps of the library, one that met something absent watches the
        library a moment first, and a changed read is made again once the library holds still. A
        read that goes through stamps nothing. onStep (when set) hears each step begin;
        beforeAudio runs just before the audio is weighed.
    */
    bool read (const std::function<bool()>& shouldStop, const std::function<void (Step)>& onStep, const std::function<void()>& beforeAudio = {});

    const juce::String& getPath() const noexcept { return path; }
    /** The rate read at: the one asked for, or the one chosen without a host rate (0 until then). */
    double getSampleRate() const noexcept { return rate; }
    /** Whether the read failed before a rate mattered (no library there, or no analysis data at
        all): the same failure at any rate. */
    bool failedBeforeRate() const noexcept { return failed && !rateChosen; }

    /** The rates the library's databases are named for ("Clustered_44100_256.db"), ascending. */
    static juce::Array<int> ratesOf (const juce::Array<juce::File>& databases);

    /** The rate a library is read at while no host rate is known: the lowest it has (0: none). */
    static int rateWithoutHost (const juce::Array<int>& rates) noexcept { return rates.isEmpty() ? 0 : rates.getFirst(); }
    const juce::String& getRegions() const noexcept { return regions; }

    /** Read through: the voice may play it. */
    bool isReady() const noexcept { return ready; }
    /** The rates the library has analysis data for, as the read found them (ascending). */
    const juce::Array<int>& getRates() const noexcept { return rates; }
    /** Failed because the library kept changing on disk (LoadTeller::ReadCourse): it stands,
        unread again, until the library is chosen again. */
    bool gaveUpOnChanges() const noexcept { return keptChanging; }

    /** How long a library that keeps changing is read again after a short pause; past it, it is
        read again only once it has held still a while (LoadTeller::ReadCourse). */
    static constexpr int defaultSettleLimitMs = 10000;
    /** How long a read waits for a library that keeps changing to hold still before it gives up
        (at least LoadTeller::ReadCourse::minReads reads are made whatever it is): far longer than
        any rebuild of a library, as a library given up on is not read again until chosen again. */
    static constexpr int defaultGiveUpLimitMs = 300000;
    /** Tests: other such limits (a give-up limit shorter than the settle limit is the settle limit). */
    static void setSettleLimitMs (int milliseconds) noexcept;
    static void setGiveUpLimitMs (int milliseconds) noexcept;
    /** The text of the first failure the read met, for the outcome ("" when ready). */
    const juce::String& getFailure() const noexcept { return failure; }

    ClusteringSearch& getSearch() noexcept { return search; }
    std::map<int, juce::String>& getFiles() noexcept { return idToPath; }
    const juce::String& getDatabasePath() const noexcept { return databasePath; }
    bool hasTransientColumns() const noexcept { return transientColumns; }

    /** Paths of this many bytes or more name nothing (the system's limit, its end included). */
    static constexpr int maxPathBytes = 4096;
    /** The library at path as it stands on disk (LibraryStamp::stampOf), looked into only
        as a read would: empty for a path no read looks into (too long, relative, or leading
        outside the libraries folder, such as a link to "/"). Loader threads: no thread the user
        waits on, nor the audio thread. */
    static std::string stampOfLibrary (const juce::String& path);

    /** Loader threads: marks a failure report of the library at path with what the library is
        on disk now: its stamp (none for a failure that is one whatever the library was,
        LoadTeller::isOneWhateverTheLibrary) and the library however spelled
        (LibraryPlacement::libraryKeyOf), by which the failure record knows it. */
    static void markOnDisk (const juce::String& path, LoadReport& report);

    /** The notice that a read waits for the named library to hold still, given up on after
        giveUpMs. */
    static juce::String waitingText (const juce::String& libraryName, int giveUpMs);

    /** The text of a failed load of a library path of that many bytes, too long to name anything. */
    static juce::String tooLongPathText (int bytes);

    /** The name of the library a library path names: its last folder's name. */
    static juce::String libraryNameOf (const juce::String& path);

    /** The text of a failed load of the named library, saying why. */
    static juce::String notLoadedText (const juce::String& libraryName, const juce::String& why);

    /** The texts of a failed load of the named library when it is gone, and when its database
        cannot be read (why: the reader's cause). */
    static juce::String deletedLibraryText (const juce::String& libraryName);
    static juce::String unreadableDatabaseText (const juce::String& libraryName, const juce::String& why);

    /** The files as the log line and the missing-files window name them: "kick.wav, snare.wav,
        hat.wav and 12 more (15 of 40 sounds)"; "" when none is counted. */
    static juce::String nameMissingFiles (const LoadReport::MissingFiles& files);

    /** The log line of the named library whose files are missing or damaged. */
    static juce::String missingFilesText (const juce::String& libraryName, const LoadReport::MissingFiles& files);

    /** The code of the failure of a library whose sounds changed in place since it was built. */
    static constexpr const char* changedSoundsLine = "527";

    /** The files names lists (the first few named, all counted) of a library of that many sounds. */
    static LoadReport::MissingFiles filesOf (const juce::String& libraryPath, const juce::StringArray& names, int sounds);

    /** The text of the named library refused because sounds of it changed in place since it was
        built (changed), some perhaps missing too (missing; none counted: none), with the remedy:
        building it again in Corpusmaker. */
    static juce::String changedSoundsText (const juce::String& libraryName, const LoadReport::MissingFiles& changed, const LoadReport::MissingFiles& missing);

    /** Has the look ahead (the frame tables and the decoding that go on beside the file check) ask
        stop rather than the read's own check, and outlive the read for takeLookAhead (set before
        read): a read stopped for a reason the audio has no part in (the host's rate changed)
        leaves it running for the read at the new rate to take the audio from, and one read
        without a host rate leaves the other rates' tables it read to the reads at those rates. */
    void setLookAheadStop (std::function<bool()> stop) { lookAheadStop = std::move (stop); }

    /** Before read: the digest the session kept of the library it names (LibraryIdentity::
        digestOfLibrary; empty: none), which tells whether the libraries folder's library of its
        name is that library where nothing can be read at the place it names. */
    void setSavedDigest (const juce::String& digest) { savedDigest = digest; }
    const juce::String& getSavedDigest() const noexcept { return savedDigest; }

    /** Before read, for a reader made without a rate: the host's rate as it is now (0: none yet),
        asked as the read chooses its rate, so a host that gave one meanwhile is read at it. */
    void setHostRate (std::function<double()> source) { hostRateNow = std::move (source); }

    /** After a read with a look-ahead stop: its look ahead, perhaps still at work (null when there
        is none, or its stop turned true). Whoever takes it keeps it until the reads it serves are
        done; it ends when destroyed. */
    std::unique_ptr<LibraryLookAhead> takeLookAhead() noexcept;

    /** A read through: what makes the library it read the one it is (LibraryIdentity's digest of
        the sounds its database lists), taken from the database file the read itself opened and
        checked; empty otherwise. */
    const juce::String& getSoundsDigest() const noexcept { return soundsDigest; }

    /** Hands over the decoded audio with its share of the budget (null when none was read). */
    std::shared_ptr<const DecodedLibrary> takeAudio() noexcept { return std::move (audio); }

private:
    enum class StepResult
    {
        next,
        failed,
        stopped
    };

    StepResult readOnce (const std::function<void (Step)>& onStep, const std::function<void()>& beforeAudio);
    /** Whether what a read through took is of one build: its ids, frames and audio agree. */
    bool isOfOneBuild() const;
    /** The library's stamp on disk now (empty for a path that names nothing). */
    std::string stampNow() const;
    using Look = LoadTeller::ReadCourse::Look;
    /** Watches the library for forMs: changed as soon as its stamp is another than stamp
        (something absent came back, or anything else changed); stamp becomes the last one taken. */
    Look watchForAMoment (std::string& stamp, int forMs);
    /** Waits until the library's stamp has held for holdMs, until untilMs (juce::Time's
        getMillisecondCounterHiRes) at most: same when it held, changed when it was still changing
        then. */
    Look waitUntilStill (int holdMs, double untilMs);
    /** The pause before the next look at the library, as long as the last look took at least, so
        watching a large library leaves the machine to the rest. */
    static void pauseAfterLook (double lookMs);
    StepResult locate();
    StepResult findDatabase();
    StepResult openDatabase();
    /** For the look ahead: the database at the host's rate as it is now ("" while none). */
    std::function<juce::String()> hostsDatabaseSource() const;
    StepResult checkFiles();
    StepResult readTables();
    StepResult loadAudio();
    void transientColumnsFound (bool found) override { transientColumns = found; }
    /** The name of the library read: its folder's, once located. */
    juce::String libraryName() const;
    void post (LoadReport report);
    void fail (const juce::String& line, const juce::String& message, int problemCode = 0);
    void endLoading();
    /** Tells at once that the read waits for the library to hold still (LoadTeller::waitingLine). */
    void tellWaiting();
    void letGoOfAudio();

    const juce::String path;
    const double requestedRate;
    double rate;
    const juce::String regions;
    DecodedAudioBudget& budget;
    const std::function<void (LoadReport)> poster;

    std::function<bool()> shouldStop, lookAheadStop;
    ClusteringSearch search;
    std::map<int, juce::String> idToPath;
    std::shared_ptr<const DecodedLibrary> audio; // one holder of the shared copy in the budget
    juce::File folder;
    juce::String databasePath, failure;
    juce::String savedDigest;         // what the session kept of its library (LibraryIdentity)
    juce::String soundsDigest;        // what this read took of the library's sounds (read through)
    juce::StringArray otherDatabases; // the library's databases at its other rates, read without a host rate
    std::function<double()> hostRateNow;
    std::unique_ptr<LibraryLookAhead> lookAhead;
    std::vector<LoadReport> findings; // what the read found, passed on once it is known to be of the library as it stands
    bool transientColumns = false, ready = false, failed = false, rateChosen = false, loadingReported = false;
    bool keptChanging = false;
    bool metAbsence = false;    // the failure met something absent: the library, its analysis data
    bool metUnreadable = false; // the failure met analysis data that could not be read
    bool located = false;       // this read found the library's folder
    juce::Array<int> rates;

    LibraryReader (const LibraryReader&) = delete;
    LibraryReader& operator= (const LibraryReader&) = delete;
};
} // namespace sonaplex::audio
