#include "LibraryLoader.h"

#include "LibraryAudioDecoder.h"
#include "LibraryFileChecks.h"
#include "LibraryLookAhead.h"
#include "RegionEntry.h"
#include "VoiceHandOver.h"

#include <Source/Constants/SharedIdentifiers.h>
#include <platform/ProductFolders.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

namespace sonaplex::audio
{
namespace
{
    const juce::String support (vesk::kSupportEmailAddress);
    const juce::String unreadableDatabase ("You tried to load a new library. We found the analysis data but couldn't read it, which is unusual. Please contact " + support);
    const juce::String noAnalysisData ("Something bad has happened to Sonaplex's analysis data. Please get in touch with " + support);
    const juce::String audioNotLoaded ("One of the audio files could not be loaded into RAM. Killing the audio...");
    const juce::String oneFileNotLoaded ("One of your audio files couldn't be loaded into RAM");
    constexpr double bytesPerGigabyte = 1024.0 * 1024.0 * 1024.0;

    juce::String gigabytes (int64_t bytes)
    {
        return juce::String (static_cast<double> (bytes) / bytesPerGigabyte, 2);
    }

    juce::String tooLargeText (const juce::String& libraryName, int64_t bytes, const DecodedAudioBudget& budget)
    {
        const auto limit = budget.getLimitBytes();
        return "The library " + libraryName + " is too large to load: " + gigabytes (bytes) + " GB of audio, more than the "
               + gigabytes (std::max<int64_t> (0, limit - budget.getUsedBytes())) + " GB the voices can still take of their " + gigabytes (limit)
               + " GB together (setting \"" + DecodedAudioBudget::settingKey + "\").";
    }

    // The rate as the database names carry it: "44100", "48000".
    juce::String rateText (double rate)
    {
        return rate == std::floor (rate) ? juce::String (static_cast<juce::int64> (rate)) : juce::String (rate);
    }

    // The rates a library's databases are named for ("Clustered_44100_256.db"), in ascending order.
    juce::StringArray ratesOf (const juce::Array<juce::File>& databases)
    {
        std::set<juce::int64> rates;
        for (const auto& file : databases)
        {
            const auto name = file.getFileName();
            if (!name.startsWith ("Clustered_") || !name.contains ("256"))
                continue;
            const auto digits = name.fromFirstOccurrenceOf ("Clustered_", false, false).upToFirstOccurrenceOf ("_", false, false);
            if (digits.isNotEmpty() && digits.containsOnly ("0123456789") && digits.length() < 10)
                rates.insert (digits.getLargeIntValue());
        }
        juce::StringArray texts;
        for (const auto rate : rates)
            texts.add (juce::String (rate));
        return texts;
    }

    // What to do about a library without analysis data for the rate the host plays at.
    juce::String noDatabaseForRate (const juce::String& libraryName, const juce::String& wanted, const juce::StringArray& rates)
    {
        const auto has = rates.isEmpty() ? juce::String ("has no analysis data named for any sample rate")
                                         : "has analysis data for " + rates.joinIntoString (" and ") + " Hz only";
        const auto other = rates.size() == 1 ? rates[0] + " Hz" : juce::String ("one of those rates");
        return "You tried to load a database that doesn't exist. The library \"" + libraryName + "\" " + has + ", and the host plays at " + wanted
               + " Hz. Corpusmaker builds the missing one: analyse the library's sounds again with " + wanted + " Hz ticked"
               + (rates.isEmpty() ? juce::String (".") : ", or set the host to " + other + ".");
    }

    // A text of the store as the loader reads it: strings as they are, numbers as their text.
    juce::String textOf (const juce::var& value)
    {
        return value.isVoid() ? juce::String() : value.toString();
    }
} // namespace

//==============================================================================
struct LibraryLoader::Target
{
    juce::String path;
    double rate = 0.0;

    bool operator== (const Target& other) const { return path == other.path && rate == other.rate; }
    bool operator!= (const Target& other) const { return !(*this == other); }
};

struct LibraryLoader::Choice
{
    Target target;
    juce::var playStates, positions;
    uint32_t sequence = 0;
};

/** One library read to the side: everything the voice takes over when it is handed on. */
struct LibraryLoader::StagedLibrary : ClusteringSearch::Listener
{
    explicit StagedLibrary (DecodedAudioBudget& budgetToUse)
        : budget (budgetToUse)
    {
        search.addListener (this);
    }

    ~StagedLibrary() override { letGoOfAudio(); }

    void transientColumnsFound (bool found) override { transientColumns = found; }

    void letGoOfAudio()
    {
        if (audio != nullptr)
            budget.releaseShared (audio.get());
        audio.reset();
    }

    DecodedAudioBudget& budget;
    Target target;
    juce::String regions; // the region list its tables were read with
    ClusteringSearch search;
    std::map<int, juce::String> idToPath;
    std::shared_ptr<const DecodedLibrary> audio; // one holder of the shared copy in the budget
    juce::String databasePath;
    bool transientColumns = false;
    bool isReady = false; // read through: the voice may play it
};

/** What one read of a library carries from step to step. */
struct LibraryLoader::Staging
{
    StagedLibrary& library;
    std::function<bool()> shouldStop;
    bool forChoice = false;
    bool loadingReported = false;
    juce::String failure; // the first failure's text, for the outcome
    juce::File folder;
    std::unique_ptr<LibraryLookAhead> lookAhead;
};

//==============================================================================
LibraryLoader::LibraryLoader (VoiceHandOver& voiceToServe, std::shared_ptr<DecodedAudioBudget> budgetToUse)
    : juce::Thread ("SampleLoaderThread")
    , voice (voiceToServe)
    , budget (budgetToUse != nullptr ? std::move (budgetToUse) : std::make_shared<DecodedAudioBudget>())
{
    voice.clusteringSearch.setStopCheck ([this]
                                         { return threadShouldExit() || voice.latestFullGeneration.load (std::memory_order_acquire) != loadingFullGeneration; });
}

LibraryLoader::~LibraryLoader()
{
    stop();
    voice.clusteringSearch.setStopCheck ({});
    aside.reset();
    freeAudio();
}

void LibraryLoader::start()
{
    startThread (juce::Thread::Priority::high);
}

void LibraryLoader::stop()
{
    // Every step asks for exit between files and inside reads, hashes and queries, and only
    // regular files are opened: the thread ends within a second, waited for, never killed.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

//==============================================================================
// Choices (message thread)

bool LibraryLoader::choose (const juce::String& path, const juce::var& playStates, const juce::var& positions)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const Target target{path == kNoDatabaseLoadedText || path == kNoFileLoadedText ? juce::String() : path, voice.requestedSampleRate.load (std::memory_order_acquire)};
    const std::lock_guard<std::mutex> held (choiceLock);
    if (awaiting && pendingChoice != nullptr && pendingChoice->target == target)
        return true;
    if (awaiting && workingTarget != nullptr && *workingTarget == target && pendingChoice == nullptr)
        return true;

    // Each choice replaces the one before: what the loader reads for another library stops.
    awaitedChoice = ++nextChoice;
    auto choice = std::make_unique<Choice>();
    choice->sequence = awaitedChoice;
    const auto isHeld = (installedReady && installedTarget != nullptr && *installedTarget == target)
                        || (asideReady && asideTarget != nullptr && *asideTarget == target);
    awaiting = target.path.isNotEmpty() && !isHeld;
    if (awaiting)
    {
        choice->target = target;
        choice->playStates = playStates;
        choice->positions = positions;
    }
    pendingChoice = std::move (choice);
    latestChoice.store (awaitedChoice, std::memory_order_release);
    notify();
    return awaiting;
}

std::deque<LibraryLoader::Report> LibraryLoader::takeReports()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::deque<Report> taken;
    {
        const juce::ScopedLock lock (reportLock);
        taken.swap (reports);
    }
    for (auto& report : taken)
    {
        if (report.kind != Report::Kind::outcome)
            continue;
        if (report.choice != 0)
            report.isCurrent = awaiting && report.choice == awaitedChoice;
        else
            report.isCurrent = !awaiting;
        if (report.isCurrent)
            awaiting = false;
    }
    return taken;
}

void LibraryLoader::postReport (Report report)
{
    const juce::ScopedLock lock (reportLock);
    reports.push_back (std::move (report));
}

void LibraryLoader::postError (const juce::String& line, const juce::String& message, int problemCode)
{
    Report report;
    report.line = line;
    report.message = message;
    report.problemCode = problemCode;
    postReport (std::move (report));
}

void LibraryLoader::postOutcome (uint32_t choice, bool loaded, const juce::String& message)
{
    Report report;
    report.kind = Report::Kind::outcome;
    report.flag = loaded;
    report.message = message;
    report.choice = choice;
    postReport (std::move (report));
}

//==============================================================================
// The thread

void LibraryLoader::run()
{
    while (!threadShouldExit())
    {
        // What the store names now comes first: the audio thread's request follows it.
        if (auto choice = takeChoice())
        {
            serveChoice (*choice);
            continue;
        }
        if (auto* taken = voice.mailbox.take())
        {
            serveRequest (*taken);
            continue;
        }
        wait (5);
    }
}

std::optional<LibraryLoader::Choice> LibraryLoader::takeChoice()
{
    const std::lock_guard<std::mutex> held (choiceLock);
    if (pendingChoice == nullptr)
        return std::nullopt;
    std::optional<Choice> choice (std::move (*pendingChoice));
    pendingChoice.reset();
    return choice;
}

void LibraryLoader::serveChoice (const Choice& choice)
{
    const auto& target = choice.target;
    // A choice of no library, or of one already held, only stopped what was read before it.
    if (target.path.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        // The audio thread asked for it meanwhile and the voice took it: that was its outcome.
        if (installedReady && installedTarget != nullptr && *installedTarget == target)
            return postOutcome (choice.sequence, true, {});
        if (asideReady && asideTarget != nullptr && *asideTarget == target)
            return postOutcome (choice.sequence, true, {});
        workingTarget = std::make_unique<Target> (target);
    }

    auto library = std::make_unique<StagedLibrary> (*budget);
    library->target = target;
    library->regions = RegionEntry::buildList (textOf (choice.playStates), textOf (choice.positions));
    const auto sequence = choice.sequence;
    Staging staging{*library, [this, sequence, target]
                    {
                        if (threadShouldExit())
                            return true;
                        if (latestChoice.load (std::memory_order_acquire) == sequence)
                            return false;
                        // A newer choice of the same library lets this read go on.
                        const std::lock_guard<std::mutex> held (choiceLock);
                        return pendingChoice != nullptr && pendingChoice->target != target;
                    },
                    true};
    const auto complete = stage (staging);
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        workingTarget.reset();
        if (complete)
        {
            asideTarget = std::make_unique<Target> (target);
            asideReady = library->isReady;
        }
    }
    if (!complete)
        return;
    const auto loaded = library->isReady;
    aside = std::move (library);

    // An audio request already waiting for this very library takes it before the outcome is
    // told, so the window that waits for it closes on a voice that is about to play.
    auto* waiting = voice.mailbox.take();
    const auto takesIt = waiting != nullptr && Target{juce::String::fromUTF8 (waiting->path.data()), waiting->sampleRate} == target;
    if (takesIt)
        serveRequest (*waiting);
    postOutcome (sequence, loaded, staging.failure);
    if (waiting != nullptr && !takesIt)
        serveRequest (*waiting);
}

void LibraryLoader::serveRequest (LoadRequest& taken)
{
    voice.isBusy.store (true, std::memory_order_release);
    // Taken out of the slot, so the texts are dropped here on the loader.
    const juce::var playStates (std::move (taken.playStates)), positions (std::move (taken.positions));
    const auto& request = taken;

    // Whatever a load meets (a library too large for memory, a broken file the decoder chokes
    // on), it is one failed load: reported, and the loader serves the next request.
    juce::String failure;
    try
    {
        serve (request, RegionEntry::buildList (textOf (playStates), textOf (positions)));
    }
    catch (const std::bad_alloc&)
    {
        failure = "there was not enough memory for its audio";
    }
    catch (const std::exception& e)
    {
        failure = juce::String (e.what()).isNotEmpty() ? juce::String (e.what()) : juce::String ("an unexpected error");
    }
    catch (...)
    {
        failure = "an unexpected error";
    }

    if (failure.isNotEmpty())
    {
        try
        {
            letGoOfPlayedLibrary();
            loadedFullGeneration = request.fullGeneration;
            loadedRegionGeneration = request.regionGeneration;
            const auto message = "The library could not be loaded: " + failure + ".";
            postError ("280", message);
            postOutcome (0, false, message);
        }
        catch (...)
        {
            // Reporting needs a little memory too; the failed load still ends below.
        }
        finishLoad (request.sequence, false);
    }
    voice.answeredSequence.store (request.sequence, std::memory_order_release);
    voice.isBusy.store (false, std::memory_order_release);
}

void LibraryLoader::serve (const LoadRequest& request, const juce::String& regions)
{
    if (!hasLoadedFull || request.fullGeneration != loadedFullGeneration)
        fullLoad (request, regions);
    else if (request.regionGeneration != loadedRegionGeneration)
        requery (request, regions);
    else
        finishLoad (request.sequence, voice.isReady.load (std::memory_order_acquire));
}

void LibraryLoader::finishLoad (uint32_t sequence, bool success)
{
    // Only when no newer request came meanwhile: that one owns the stopped state.
    if (success)
        voice.markLoaded (sequence);
    voice.loadsFinished.fetch_add (1, std::memory_order_acq_rel);
}

void LibraryLoader::fullLoad (const LoadRequest& request, const juce::String& regions)
{
    loadingFullGeneration = request.fullGeneration;
    const Target target{juce::String::fromUTF8 (request.path.data()), request.sampleRate};

    // Read already for the choice that named it: handed over as it stands.
    if (aside != nullptr && aside->target == target)
    {
        const auto library = std::move (aside);
        {
            const std::lock_guard<std::mutex> held (choiceLock);
            asideTarget.reset();
            asideReady = false;
        }
        return install (*library, request, regions);
    }

    // Nothing plays the old library any more: its memory goes back before the new one is weighed.
    letGoOfPlayedLibrary();
    StagedLibrary library (*budget);
    library.target = target;
    library.regions = regions;
    Staging staging{library, [this]
                    { return threadShouldExit() || voice.latestFullGeneration.load (std::memory_order_acquire) != loadingFullGeneration; },
                    false};
    // Stopped: the newer request takes over, and this one counts as not yet answered.
    if (!stage (staging))
        return;
    install (library, request, regions);
    postOutcome (0, library.isReady, staging.failure);
}

void LibraryLoader::requery (const LoadRequest& request, const juce::String& regions)
{
    auto& search = voice.clusteringSearch;
    loadingFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    search.setRegionString (regions);
    if (!search.loadDatabase (databasePath))
    {
        if (threadShouldExit() || voice.latestFullGeneration.load (std::memory_order_acquire) != loadingFullGeneration)
            return finishLoad (request.sequence, false);
        // The database went or broke since the full load: that is a failed load, not a choice of
        // sounds that leaves none to play, and it must not come back as a playing voice. The next
        // request then loads in full, so a library put back is read, checked and played afresh.
        if (!search.getIsLoaded())
        {
            hasLoadedFull = false;
            voice.isReady.store (false, std::memory_order_release);
            {
                const std::lock_guard<std::mutex> held (choiceLock);
                installedReady = false;
            }
            if (LibraryFileChecks::isRegularFile (juce::File (databasePath)))
                postError ("302", unreadableDatabase + " (" + search.getLastError() + ")", problemUnreadableDatabase);
            else
                postError ("521", deletedLibraryText(), problemLibraryDeleted);
            return finishLoad (request.sequence, false);
        }
        voice.allMuted.store (true, std::memory_order_release);
    }
    voice.numTransientsLoaded.store (voice.transientsAvailable.load (std::memory_order_acquire) ? static_cast<int> (search.getTransients().size()) : 0,
                                     std::memory_order_release);
    voice.slotsNeedReset.store (true, std::memory_order_release);
    finishLoad (request.sequence, true);
}

//==============================================================================
// Reading a library aside

bool LibraryLoader::stage (Staging& staging)
{
    using StepFunction = StepResult (LibraryLoader::*) (Staging&);
    static constexpr std::pair<Step, StepFunction> steps[] = {
        {Step::locate, &LibraryLoader::locate},
        {Step::findDatabase, &LibraryLoader::findDatabase},
        {Step::openDatabase, &LibraryLoader::openDatabase},
        {Step::checkFiles, &LibraryLoader::checkFiles},
        {Step::readTables, &LibraryLoader::readTables},
        {Step::loadAudio, &LibraryLoader::loadAudio},
    };
    staging.library.search.setStopCheck (staging.shouldStop);

    // Whatever a read meets (a library too large for memory, a broken file the decoder chokes
    // on), it is one failed read: reported, and the loader goes on to the next request.
    auto result = StepResult::next;
    try
    {
        for (const auto& [step, function] : steps)
        {
            if (staging.shouldStop())
            {
                result = StepResult::stopped;
                break;
            }
            if (stepObserver != nullptr)
                stepObserver->stepStarted (step, staging.forChoice);
            result = (this->*function) (staging);
            if (result != StepResult::next)
                break;
        }
    }
    catch (const std::bad_alloc&)
    {
        failStaging (staging, "280", "The library could not be loaded: there was not enough memory for its audio.");
        result = StepResult::failed;
    }
    catch (const std::exception& e)
    {
        failStaging (staging, "280", "The library could not be loaded: " + (juce::String (e.what()).isNotEmpty() ? juce::String (e.what()) : juce::String ("an unexpected error")) + ".");
        result = StepResult::failed;
    }
    catch (...)
    {
        failStaging (staging, "280", "The library could not be loaded: an unexpected error.");
        result = StepResult::failed;
    }

    // The look ahead ends before the read is answered, so an answered read never waits.
    staging.lookAhead.reset();
    if (result != StepResult::next)
        staging.library.letGoOfAudio();
    staging.library.isReady = result == StepResult::next;
    // A failed step ended the loading where its reports put it; a stopped read, or one read
    // through, ends it here.
    endLoading (staging);
    return result != StepResult::stopped;
}

void LibraryLoader::endLoading (Staging& staging)
{
    if (!staging.loadingReported)
        return;
    staging.loadingReported = false;
    Report report;
    report.kind = Report::Kind::loading;
    postReport (std::move (report));
}

void LibraryLoader::failStaging (Staging& staging, const juce::String& line, const juce::String& message, int problemCode)
{
    postError (line, message, problemCode);
    if (staging.failure.isEmpty())
        staging.failure = message;
}

LibraryLoader::StepResult LibraryLoader::locate (Staging& staging)
{
    const auto& path = staging.library.target.path;
    if (path.isEmpty() || path == kNoFileLoadedText)
        return StepResult::failed;

    // Only libraries below the library root are searched; any other path counts as deleted.
    const auto root = platform::getLibrariesFolder();
    const auto folder = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (folder == juce::File() || !folder.isAChildOf (root) || !folder.isDirectory())
    {
        failStaging (staging, "521", deletedLibraryText(), problemLibraryDeleted);
        Report ended;
        ended.kind = Report::Kind::loading;
        postReport (std::move (ended));
        return StepResult::failed;
    }
    // An entry that is a link out of the root (to "/", say) is no library: it is refused before
    // anything below it is looked at.
    if (!LibraryFileChecks::resolveInside (folder, root).has_value())
    {
        failStaging (staging, "522", "The library \"" + folder.getFileName() + "\" leads outside the libraries folder, so it is not loaded. Put the library's own folder into " + root.getFullPathName() + ".");
        return StepResult::failed;
    }
    staging.folder = folder;
    return StepResult::next;
}

LibraryLoader::StepResult LibraryLoader::findDatabase (Staging& staging)
{
    // The search stays inside the library: links that leave it or loop, and special files, are
    // passed over and the first few named.
    const auto search = LibraryFileChecks::findDatabases (staging.folder, staging.shouldStop);
    if (search.wasStopped)
        return StepResult::stopped;
    if (search.skippedCount > 0)
    {
        Report notice;
        notice.line = "0";
        notice.message = "While looking for the analysis data of " + staging.folder.getFileName() + ", these were passed over: " + LibraryFileChecks::nameAFew (search.skipped, search.skippedCount);
        notice.severity = 1;
        postReport (std::move (notice));
    }
    const auto& found = search.databases;
    if (found.isEmpty())
    {
        failStaging (staging, "162", noAnalysisData);
        return StepResult::failed;
    }

    const auto wanted = rateText (staging.library.target.rate);
    for (const auto& file : found)
    {
        const auto name = file.getFileName();
        if (name.contains ("Clustered_") && name.contains (wanted) && name.contains ("256"))
        {
            staging.library.databasePath = file.getFullPathName();
            return StepResult::next;
        }
    }
    failStaging (staging, "325", noDatabaseForRate (staging.folder.getFileName(), wanted, ratesOf (found)), problemNoDatabaseForRate);
    return StepResult::failed;
}

LibraryLoader::StepResult LibraryLoader::openDatabase (Staging& staging)
{
    auto& library = staging.library;
    Report started;
    started.kind = Report::Kind::loading;
    started.flag = true;
    postReport (std::move (started));
    staging.loadingReported = true;
    if (!library.search.open (library.databasePath))
    {
        if (staging.shouldStop())
            return StepResult::stopped;
        failStaging (staging, "302", unreadableDatabase + " (" + library.search.getLastError() + ")", problemUnreadableDatabase);
        endLoading (staging);
        return StepResult::failed;
    }
    // While this thread checks every file's hash, a helper reads the frame table and decodes the
    // audio for what the check will most likely find.
    staging.lookAhead = std::make_unique<LibraryLookAhead> (library.databasePath, library.regions, *budget, staging.shouldStop);
    return StepResult::next;
}

LibraryLoader::StepResult LibraryLoader::checkFiles (Staging& staging)
{
    auto& library = staging.library;
    library.idToPath.clear();
    if (library.search.checkAudioFiles (library.databasePath, library.idToPath))
        return StepResult::next;
    if (staging.shouldStop())
        return StepResult::stopped;
    // A damaged database is no missing audio: the path changer could not mend it.
    if (library.search.didDatabaseFail())
    {
        failStaging (staging, "302", unreadableDatabase + " (" + library.search.getLastError() + ")", problemUnreadableDatabase);
    }
    else
    {
        Report missing;
        missing.kind = Report::Kind::filesMissing;
        missing.flag = true;
        missing.libraryName = library.search.getLibraryName();
        postReport (std::move (missing));
        if (staging.failure.isEmpty())
            staging.failure = "Audio files of the library " + library.search.getLibraryName() + " are missing.";
    }
    endLoading (staging);
    return StepResult::failed;
}

LibraryLoader::StepResult LibraryLoader::readTables (Staging& staging)
{
    auto& library = staging.library;
    library.search.setRegionString (library.regions);
    if (library.search.loadDatabase (library.databasePath))
        return StepResult::next;
    if (staging.shouldStop())
        return StepResult::stopped;
    // Read through with no sound passing the regions: every sound is muted, which the voice's
    // play states keep silent; the library itself is whole.
    if (library.search.getIsLoaded())
        return StepResult::next;
    endLoading (staging);
    if (library.search.didDatabaseFail())
        failStaging (staging, "302", unreadableDatabase + " (" + library.search.getLastError() + ")", problemUnreadableDatabase);
    else
        failStaging (staging, "255", "You are using a wrong version of the library. Please re-install " + library.search.getLibraryName() + " Library.");
    return StepResult::failed;
}

LibraryLoader::StepResult LibraryLoader::loadAudio (Staging& staging)
{
    auto& library = staging.library;
    // A voice that has let go of what it played (its fade is over) gives the memory back before
    // the new library is weighed, as a load the audio thread asked for does.
    if (staging.forChoice && voice.getState() == VoiceHandOver::stopped)
        letGoOfPlayedLibrary();

    const auto name = library.search.getLibraryName();
    auto& shared = SharedLibraryAudio::getInstance();
    const auto key = SharedLibraryAudio::keyOf (library.idToPath);
    // Another voice (of this plug-in or another instance) playing the same files lends its copy;
    // one decoding them now is waited for rather than raced.
    auto claim = shared.acquire (key, staging.shouldStop);
    if (claim.stopped)
        return StepResult::stopped;
    if (claim.copy != nullptr)
    {
        if (!budget->tryReserveShared (claim.copy.get(), claim.copy->bytes))
        {
            failStaging (staging, "281", tooLargeText (name, claim.copy->bytes, *budget));
            endLoading (staging);
            return StepResult::failed;
        }
        library.audio = std::move (claim.copy);
        return StepResult::next;
    }

    const LibraryAudioDecoder::Problems problems{[this, &staging]
                                                 { failStaging (staging, "426", oneFileNotLoaded); },
                                                 [this, &staging, &name] (int64_t bytes)
                                                 { failStaging (staging, "281", tooLargeText (name, bytes, *budget)); }};
    auto outcome = LibraryAudioDecoder::Result::stopped;
    std::shared_ptr<DecodedLibrary> copy;
    try
    {
        copy = std::make_shared<DecodedLibrary>();
        outcome = LibraryAudioDecoder::decode (*copy, library.idToPath, *budget, staging.shouldStop, problems);
    }
    catch (...)
    {
        shared.abandon (key);
        if (copy != nullptr && copy->bytes > 0)
            budget->release (copy->bytes);
        throw;
    }
    if (outcome != LibraryAudioDecoder::Result::loaded)
    {
        // Only a whole library is lent to others; this copy goes with the failed load.
        shared.abandon (key);
        if (copy->bytes > 0 && outcome != LibraryAudioDecoder::Result::tooLarge)
            budget->release (copy->bytes);
        if (outcome == LibraryAudioDecoder::Result::stopped || staging.shouldStop())
            return StepResult::stopped;
        if (outcome == LibraryAudioDecoder::Result::someFilesFailed)
            failStaging (staging, "280", audioNotLoaded);
        endLoading (staging);
        return StepResult::failed;
    }
    // The bytes reserved while decoding become this read's share of the copy.
    const std::shared_ptr<const DecodedLibrary> published = copy;
    budget->adoptShared (published.get(), published->bytes);
    library.audio = published;
    shared.publish (key, published);
    if (staging.shouldStop())
        return StepResult::stopped;
    return StepResult::next;
}

//==============================================================================
// Handing over (the voice's state is stopped: nothing reads what is replaced)

void LibraryLoader::install (StagedLibrary& library, const LoadRequest& request, const juce::String& regions)
{
    if (stepObserver != nullptr)
        stepObserver->stepStarted (Step::install, false);
    voice.isReady.store (false, std::memory_order_release);
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    freeAudio();
    voice.clusteringSearch.takeLoadFrom (library.search);
    idToPath = std::move (library.idToPath);
    databasePath = library.databasePath;
    voice.transientsAvailable.store (library.transientColumns, std::memory_order_release);
    if (library.isReady && library.audio != nullptr)
    {
        // The budget's holding of the copy goes over with it.
        heldAudio = std::exchange (library.audio, nullptr);
        voice.heldBytes.store (heldAudio->bytes, std::memory_order_release);
        voice.playingSounds.store (&heldAudio->sounds, std::memory_order_release);
    }
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        installedTarget = std::make_unique<Target> (library.target);
        installedReady = library.isReady;
    }
    hasLoadedFull = library.isReady;
    loadedFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    if (!library.isReady)
        return finishLoad (request.sequence, false);

    voice.isReady.store (true, std::memory_order_release);
    // Read with other play states than the voice has now (they changed while it was read aside).
    if (regions != library.regions)
        return requery (request, regions);
    voice.numTransientsLoaded.store (library.transientColumns ? static_cast<int> (voice.clusteringSearch.getTransients().size()) : 0, std::memory_order_release);
    voice.slotsNeedReset.store (true, std::memory_order_release);
    finishLoad (request.sequence, true);
}

void LibraryLoader::letGoOfPlayedLibrary()
{
    voice.isReady.store (false, std::memory_order_release);
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    freeAudio();
    hasLoadedFull = false;
    const std::lock_guard<std::mutex> held (choiceLock);
    installedReady = false;
}

void LibraryLoader::freeAudio()
{
    voice.playingSounds.store (&VoiceHandOver::silentSounds(), std::memory_order_release);
    if (heldAudio != nullptr)
        budget->releaseShared (heldAudio.get());
    voice.heldBytes.store (0, std::memory_order_release);
    // The last voice to let go of a copy frees it here, on the loader or the destroying thread.
    heldAudio.reset();
}

const juce::String& LibraryLoader::deletedLibraryText()
{
    static const juce::String text ("One of the libraries you tried to load has been deleted. Please re-install it, select a different one or contact " + support + ".");
    return text;
}
} // namespace sonaplex::audio
