#include "LibraryReader.h"

#include "LibraryAudioDecoder.h"
#include "LibraryDatabases.h"
#include "LibraryIdentity.h"
#include "LibraryLookAhead.h"
#include "LibraryPlacement.h"
#include "LibraryStamp.h"
#include "LoadTeller.h"
#include "NoLibraryTexts.h"
#include "NoticeLists.h"
#include "PathSpelling.h"
#include "RegularFiles.h"

#include <platform/ProductFolders.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace sonaplex::audio
{
namespace
{
    const juce::String support (vesk::kSupportEmailAddress);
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

    // What the user can do about a library without analysis data for the rate the host plays at.
    juce::String noDatabaseForRate (const juce::String& libraryName, const juce::String& wanted, const juce::Array<int>& rates)
    {
        juce::StringArray texts;
        for (const auto rate : rates)
            texts.add (juce::String (rate));
        const auto has = texts.isEmpty() ? juce::String ("it has no analysis data named for a sample rate")
                                         : "it has analysis data for " + texts.joinIntoString (" and ") + " Hz only";
        const auto other = texts.size() == 1 ? texts[0] + " Hz" : juce::String ("one of those rates");
        return "The library \"" + libraryName + "\" has no analysis data for " + wanted + " Hz, the rate the host plays at: " + has
               + ". Corpusmaker builds the missing one: analyse the library's sounds again with " + wanted + " Hz ticked"
               + (texts.isEmpty() ? juce::String (".") : ", or set the host to " + other + ".");
    }

    // Where the analysis data of a library should be, and what is there instead: the file the
    // builder writes for the rate (any rate, while none is known), or the special files a search
    // passed over in the place of a database.
    juce::String noAnalysisDataText (const juce::File& folder, double rate, const juce::StringArray& specialDatabases)
    {
        const auto start = "The library \"" + folder.getFileName() + "\" has no analysis data: ";
        const juce::String advice ("Corpusmaker makes it: analyse the library's sounds again.");
        if (!specialDatabases.isEmpty())
        {
            juce::StringArray named;
            for (const auto& database : specialDatabases)
                named.add ("\"" + database + "\" is " + RegularFiles::whatIsAt (database));
            return start + NoticeLists::nameAFew (named, specialDatabases.size()) + ", not a database file. Remove " + (specialDatabases.size() == 1 ? "it" : "them")
                   + "; " + advice;
        }
        const auto clustering = folder.getChildFile ("Clustering");
        const auto rateName = rate > 0.0 ? rateText (rate) : juce::String ("<rate>");
        const auto expected = clustering.getChildFile (rateName).getChildFile ("Clustered_" + rateName + "_256.db");
        juce::String found = " is missing";
        if (rate > 0.0 && expected.isDirectory())
            found = " is a folder, not the database file it should be";
        else if (rate > 0.0 && expected.exists())
            found = " is not a regular file";
        return start + "\"" + expected.getFullPathName() + "\"" + found + (rate > 0.0 ? juce::String() : juce::String (" (for every rate)")) + ", and no other database is in \""
               + folder.getFullPathName() + "\". " + advice;
    }

    // How a text names the library it is about.
    juce::String theLibrary (const juce::String& libraryName)
    {
        return libraryName.isEmpty() ? juce::String ("The library") : "The library \"" + libraryName + "\"";
    }

    LoadReport loadingReport (bool started)
    {
        LoadReport report;
        report.kind = LoadReport::Kind::loading;
        report.flag = started;
        return report;
    }
} // namespace

juce::Array<int> LibraryReader::ratesOf (const juce::Array<juce::File>& databases)
{
    std::set<int> rates;
    for (const auto& file : databases)
        if (const auto rate = LibraryDatabases::rateOfDatabaseName (file.getFileName()); rate > 0)
            rates.insert (rate);
    juce::Array<int> sorted;
    for (const auto rate : rates)
        sorted.add (rate);
    return sorted;
}

LibraryReader::LibraryReader (const juce::String& folderPath, double sampleRate, const juce::String& regionList, DecodedAudioBudget& budgetToUse, std::function<void (LoadReport)> post)
    : path (folderPath)
    , requestedRate (sampleRate)
    , rate (sampleRate)
    , regions (regionList)
    , budget (budgetToUse)
    , poster (std::move (post))
{
    search.addListener (this);
}

std::unique_ptr<LibraryLookAhead> LibraryReader::takeLookAhead() noexcept
{
    return std::move (lookAhead);
}

std::function<juce::String()> LibraryReader::hostsDatabaseSource() const
{
    if (!hostRateNow || otherDatabases.isEmpty())
        return {};
    // Copied, as the look ahead may outlive this reader.
    std::vector<std::pair<int, juce::String>> byRate;
    juce::StringArray all (otherDatabases);
    all.add (databasePath);
    for (const auto& database : all)
        if (const auto rates = ratesOf ({juce::File (database)}); rates.size() == 1)
            byRate.emplace_back (rates.getFirst(), database);
    return [host = hostRateNow, byRate]
    {
        const auto now = static_cast<int> (host());
        for (const auto& [rate, database] : byRate)
            if (rate == now)
                return database;
        return juce::String();
    };
}

LibraryReader::~LibraryReader()
{
    lookAhead.reset();
    letGoOfAudio();
}

namespace
{
    std::atomic<int> settleLimitMs{LibraryReader::defaultSettleLimitMs};
    std::atomic<int> giveUpLimitMs{LibraryReader::defaultGiveUpLimitMs};
    std::atomic<uint32_t> readsBegun{0};
} // namespace

void LibraryReader::setSettleLimitMs (int milliseconds) noexcept
{
    settleLimitMs.store (std::max (0, milliseconds), std::memory_order_release);
}

void LibraryReader::setGiveUpLimitMs (int milliseconds) noexcept
{
    giveUpLimitMs.store (std::max (0, milliseconds), std::memory_order_release);
}

bool LibraryReader::read (const std::function<bool()>& stop, const std::function<void (Step)>& onStep, const std::function<void()>& beforeAudio)
{
    shouldStop = stop;
    search.setStopCheck (stop);
    // Files the look ahead decodes are hashed from the bytes it decodes, not read for the check too.
    search.setBeforeHashing ([this]
                             {
                                 if (lookAhead != nullptr)
                                     lookAhead->waitUntilPlanned(); });

    // Corpusmaker replaces a library whole, in one step, whenever it rebuilds one. Each step opens
    // the database afresh, so a load that spans the replacement would take the sounds of one
    // library and the frames of the other (frames naming sounds the voice does not have: silence).
    // Such a load is read again, and what it found meanwhile is not told: what is there once it
    // stays still is, so one choice tells one true outcome. When a read is read again, and when
    // what it found is told, is the teller's (LoadTeller::ReadCourse); the looks at the disk it
    // asks for are made here.
    using Course = LoadTeller::ReadCourse;
    Course course (juce::Time::getMillisecondCounterHiRes(), settleLimitMs.load (std::memory_order_acquire), giveUpLimitMs.load (std::memory_order_acquire));
    auto result = StepResult::stopped;
    std::string stamp;
    for (auto reading = true; reading;)
    {
        findings.clear();
        failure.clear();
        metAbsence = false;
        metUnreadable = false;
        result = readOnce (onStep, beforeAudio);
        // Read through, yet its parts disagree: taken while the library was swapped.
        const auto mixed = result == StepResult::next && !isOfOneBuild();
        const auto changed = mixed || search.hasDatabaseChanged();
        const auto ended = result == StepResult::next ? Course::Read::through : result == StepResult::failed ? Course::Read::failed
                                                                                                             : Course::Read::stopped;
        const auto nowMs = []
        { return juce::Time::getMillisecondCounterHiRes(); };
        auto next = course.read (ended, changed, metAbsence, located, nowMs(), metUnreadable);
        for (;;)
        {
            // A library that keeps changing is waited for: said within moments, not after minutes.
            if (course.tellsWaitNow (nowMs()))
                tellWaiting();
            if (next == Course::Step::stamp)
            {
                stamp = stampNow();
                next = course.stamped (stamp.empty(), nowMs());
            }
            else if (next == Course::Step::watch)
            {
                next = course.watched (watchForAMoment (stamp, course.watchMs()), nowMs());
            }
            else if (next == Course::Step::compare)
            {
                next = course.compared (stampNow() != stamp, nowMs());
            }
            else if (next == Course::Step::awaitStill)
            {
                next = course.awaited (waitUntilStill (course.awaitHoldMs(), course.awaitUntilMs()), nowMs());
            }
            else
            {
                break;
            }
        }
        switch (next)
        {
            case Course::Step::readAgain:
                letGoOfAudio();
                continue;
            case Course::Step::giveUp:
                findings.clear();
                failure.clear();
                letGoOfAudio();
                fail ("523", "The library \"" + libraryName() + "\" changed on disk each time it was loaded (" + juce::String (course.reads()) + " times): something keeps writing to it. Choose it again once that has finished.");
                keptChanging = true;
                result = StepResult::failed;
                break;
            case Course::Step::stop:
                result = StepResult::stopped;
                break;
            case Course::Step::tell:
            case Course::Step::stamp:
            case Course::Step::watch:
            case Course::Step::compare:
            case Course::Step::awaitStill:
                break;
        }
        reading = false;
    }
    search.setStopCheck ({});
    search.setBeforeHashing ({});
    ready = result == StepResult::next;
    failed = result == StepResult::failed;
    if (!ready)
        soundsDigest.clear();
    if (!ready)
        letGoOfAudio();
    // What the read found goes on as it is, each failure with the read that met it and the
    // library as it stood then: the voice's teller decides what is told.
    if (result != StepResult::stopped)
    {
        const auto readNumber = ++readsBegun;
        for (auto& report : findings)
        {
            report.read = readNumber;
            report.libraryPath = path;
            markOnDisk (path, report);
            poster (std::move (report));
        }
    }
    findings.clear();
    // A failed step ended the loading where its reports put it; a stopped read, or one read
    // through, ends it here.
    endLoading();
    return result != StepResult::stopped;
}

juce::String LibraryReader::waitingText (const juce::String& libraryName, int giveUpMs)
{
    const auto limit = giveUpMs >= 60000 ? juce::String (giveUpMs / 60000) + (giveUpMs >= 120000 ? " minutes" : " minute")
                                         : juce::String (giveUpMs / 1000.0, 1) + " seconds";
    return theLibrary (libraryName) + " is changing on disk while it loads: something is writing to it (Corpusmaker building it, or a copy under way). The voice waits until it holds still and loads it then; if it is still changing after "
           + limit + ", the voice stops waiting and says so.";
}

void LibraryReader::tellWaiting()
{
    // Told at once, beside what the reads find: the wait is now, whatever a read finds later.
    auto notice = LoadReport::error (LoadTeller::waitingLine, waitingText (libraryName(), std::max (settleLimitMs.load (std::memory_order_acquire), giveUpLimitMs.load (std::memory_order_acquire))));
    notice.severity = 1;
    notice.libraryPath = path;
    markOnDisk (path, notice);
    poster (std::move (notice));
}

void LibraryReader::pauseAfterLook (double lookMs)
{
    // A read may wait minutes for a library to hold still: on a loader's thread the pause ends at
    // once when the thread is woken (asked to stop, or given a new choice), and the stop check
    // follows it.
    const auto pauseMs = juce::jlimit (5, 100, static_cast<int> (lookMs));
    if (auto* thread = juce::Thread::getCurrentThread())
        thread->wait (pauseMs);
    else
        juce::Thread::sleep (pauseMs);
}

LibraryReader::Look LibraryReader::watchForAMoment (std::string& stamp, int forMs)
{
    // Watched through the moment, not looked at once after it: a library swapped again and again
    // is away for a moment each time, and one look could fall into another such moment.
    const auto untilMs = juce::Time::getMillisecondCounterHiRes() + forMs;
    do
    {
        if (shouldStop())
            return Look::stopped;
        const auto lookedAtMs = juce::Time::getMillisecondCounterHiRes();
        if (auto now = stampNow(); now != stamp)
        {
            stamp = std::move (now);
            return Look::changed;
        }
        pauseAfterLook (juce::Time::getMillisecondCounterHiRes() - lookedAtMs);
    } while (juce::Time::getMillisecondCounterHiRes() < untilMs);
    if (shouldStop())
        return Look::stopped;
    auto now = stampNow();
    const auto look = now != stamp ? Look::changed : Look::same;
    stamp = std::move (now);
    return look;
}

LibraryReader::Look LibraryReader::waitUntilStill (int holdMs, double untilMs)
{
    auto stamp = stampNow();
    auto stillSinceMs = juce::Time::getMillisecondCounterHiRes();
    for (;;)
    {
        if (shouldStop())
            return Look::stopped;
        const auto lookedAtMs = juce::Time::getMillisecondCounterHiRes();
        if (auto now = stampNow(); now != stamp)
        {
            stamp = std::move (now);
            stillSinceMs = juce::Time::getMillisecondCounterHiRes();
        }
        const auto nowMs = juce::Time::getMillisecondCounterHiRes();
        if (nowMs - stillSinceMs >= holdMs)
            return Look::same;
        if (nowMs >= untilMs)
            return Look::changed;
        pauseAfterLook (nowMs - lookedAtMs);
    }
}

LibraryReader::StepResult LibraryReader::readOnce (const std::function<void (Step)>& onStep, const std::function<void()>& beforeAudio)
{
    using StepFunction = StepResult (LibraryReader::*)();
    static constexpr std::pair<Step, StepFunction> steps[] = {
        {Step::locate, &LibraryReader::locate},
        {Step::findDatabase, &LibraryReader::findDatabase},
        {Step::openDatabase, &LibraryReader::openDatabase},
        {Step::checkFiles, &LibraryReader::checkFiles},
        {Step::readTables, &LibraryReader::readTables},
        {Step::loadAudio, &LibraryReader::loadAudio},
    };

    rate = requestedRate;
    rateChosen = false;
    soundsDigest.clear();
    located = false;
    rates.clear();
    databasePath.clear();
    // Whether the library changed during this read is asked of the database this read opens: one
    // an earlier read opened, since replaced, says nothing of a read that fails before opening any.
    search.forgetOpenedDatabase();

    // Whatever a read meets (a library too large for memory, a broken file the decoder chokes
    // on), it is one failed read: reported, and the loader goes on to the next request.
    auto result = StepResult::next;
    try
    {
        for (const auto& [step, function] : steps)
        {
            if (shouldStop())
            {
                result = StepResult::stopped;
                break;
            }
            if (onStep)
                onStep (step);
            if (step == Step::loadAudio && beforeAudio)
                beforeAudio();
            result = (this->*function)();
            if (result != StepResult::next)
                break;
        }
        // Asked to stop as the last step ended: a newer request takes over, this one is not handed on.
        if (result == StepResult::next && shouldStop())
            result = StepResult::stopped;
        // What the session keeps of the library is of the database this read opened: one
        // replaced since it was opened makes the read a changed one, read again with its digest.
        if (result == StepResult::next)
            soundsDigest = LibraryIdentity::digestOfDatabase (databasePath);
    }
    catch (const std::bad_alloc&)
    {
        // Any step may have run out: its tables, its file list or its audio.
        fail ("280", notLoadedText (libraryName(), "there was not enough memory to read it"));
        result = StepResult::failed;
    }
    catch (const std::exception& e)
    {
        const juce::String why (e.what());
        fail ("280", notLoadedText (libraryName(), why.isNotEmpty() ? why : juce::String ("an unexpected error")));
        result = StepResult::failed;
    }
    catch (...)
    {
        fail ("280", notLoadedText (libraryName(), "an unexpected error"));
        result = StepResult::failed;
    }

    // The look ahead ends before the read is answered, so an answered read never waits; one whose
    // owner asked to keep it going (setLookAheadStop) leaves it for takeLookAhead.
    if (!lookAheadStop || lookAheadStop())
        lookAhead.reset();
    return result;
}

bool LibraryReader::isOfOneBuild() const
{
    // The sound ids and frames from the database file the read opened, every id with a file, and
    // the audio decoded from those files under those ids: a voice given anything else plays frames
    // that name sounds it does not have, which is silence.
    if (!search.isOfOneDatabaseFile() || audio == nullptr || audio->files != idToPath)
        return false;
    for (const auto id : search.getSoundIds())
        if (idToPath.count (id) == 0)
            return false;
    for (const auto& [id, file] : idToPath)
        if (file != "silence" && audio->sounds.indexOf (id) < 0)
            return false;
    return true;
}

void LibraryReader::post (LoadReport report)
{
    // The loading window hears at once; what the read found waits until it is known to be of one
    // library (see read).
    if (report.kind == LoadReport::Kind::loading)
        poster (std::move (report));
    else
        findings.push_back (std::move (report));
}

std::string LibraryReader::stampOfLibrary (const juce::String& path)
{
    if (path.getNumBytesAsUTF8() >= maxPathBytes || !juce::File::isAbsolutePath (path))
        return {};
    // A library leading outside the libraries folder is refused unread; walking it for a stamp
    // (all of "/" through a link, say) could take minutes. It is stamped where a read finds it.
    const auto root = platform::getLibrariesFolder();
    const auto placed = LibraryPlacement::placeInside (path, root);
    if (!placed.has_value() || !LibraryPlacement::resolveInside (placed->folder, root).has_value())
        return {};
    return LibraryStamp::stampOf (placed->folder);
}

void LibraryReader::markOnDisk (const juce::String& path, LoadReport& report)
{
    report.stamp = LoadTeller::isOneWhateverTheLibrary (report) ? std::string() : stampOfLibrary (path);
    // A key the reader gave stays: a library named from elsewhere that is not the libraries
    // folder's own of its name fails as itself.
    if (report.libraryKey.isEmpty())
        report.libraryKey = LibraryPlacement::libraryKeyOf (path, platform::getLibrariesFolder());
}

std::string LibraryReader::stampNow() const
{
    auto stamp = stampOfLibrary (path);
    // A rename moves the folder's change time: a library swapped away and back between two stamps
    // (its databases and sounds as they were) is not taken for one that held still.
    struct stat folder;
    if (!stamp.empty() && ::stat (path.toRawUTF8(), &folder) == 0)
        stamp += "folder " + std::to_string (folder.st_ino) + ' ' + std::to_string (folder.st_ctim.tv_sec) + '.' + std::to_string (folder.st_ctim.tv_nsec) + '\n';
    return stamp;
}

void LibraryReader::fail (const juce::String& line, const juce::String& message, int problemCode)
{
    // The outcome names the first failure a read meets; what follows from it (a file that would
    // not decode, then the audio given up on) is carried too, as part of it.
    if (failure.isEmpty())
        failure = message;
    post (LoadReport::error (line, message, problemCode));
}

void LibraryReader::endLoading()
{
    if (!loadingReported)
        return;
    loadingReported = false;
    post (loadingReport (false));
}

void LibraryReader::letGoOfAudio()
{
    if (audio != nullptr)
        budget.releaseShared (audio->budgetKey());
    audio.reset();
}

LibraryReader::StepResult LibraryReader::locate()
{
    if (path.isEmpty() || path == kNoFileLoadedText)
        return StepResult::failed;

    // Only libraries below the library root are searched. Each refusal says what the path is: too
    // long to name anything, not a full path, a folder elsewhere, or a library that is gone.
    const auto root = platform::getLibrariesFolder();
    const auto refuse = [this] (const juce::String& message, int problemCode)
    {
        metAbsence = problemCode == LoadReport::problemLibraryDeleted;
        fail ("521", message, problemCode);
        post (loadingReport (false));
        return StepResult::failed;
    };
    if (const auto bytes = path.getNumBytesAsUTF8(); bytes >= maxPathBytes)
        return refuse (tooLongPathText (static_cast<int> (bytes)), 0);
    if (!juce::File::isAbsolutePath (path))
        return refuse ("The library path \"" + path + "\" is not a full path, so it names no library. Choose the library again from the library list.", 0);
    // A library is the libraries folder's however the path reaches it (a linked home or data
    // folder), or, named at a place outside it, the libraries folder's own of that name (a session
    // saved under another home) when that is the same library (below). A library outside with no
    // namesake inside is refused.
    const auto placed = LibraryPlacement::placeInside (path, root);
    if (!placed.has_value())
    {
        const juce::File named (path);
        const auto name = libraryNameOf (path);
        const auto where = named.isDirectory() ? "its folder \"" + named.getFullPathName() + "\" lies"
                                               : "it was saved at \"" + named.getFullPathName() + "\", where nothing is now,";
        return refuse ("The library \"" + name + "\" is not loaded: " + where + " outside the libraries folder \"" + root.getFullPathName()
                           + "\", where libraries are loaded from, and the libraries folder holds no library named \"" + name
                           + "\". Put the library's folder into it, or choose a library from the library list.",
                       0);
    }
    const auto given = placed->folder;
    // Something that is no folder in its place (a link that loops, a named pipe) is named: the
    // library was not deleted, and removing what is there mends it.
    if (!given.isDirectory())
        if (const auto what = RegularFiles::whatIsAt (given.getFullPathName()); what != "nothing")
            return refuse ("The library \"" + given.getFileName() + "\" is not loaded: \"" + given.getFullPathName() + "\" is " + what
                               + ", not a library's folder. Remove it, or put the library's own folder in its place, or choose another library.",
                           0);
    // Nothing can be seen there (a link on the way that loops, a name longer than the disk allows):
    // the library may well be there, so it is not called deleted.
    if (!given.isDirectory())
        if (const auto unreachable = RegularFiles::whyUnreachable (given.getFullPathName()))
            return refuse ("The library \"" + given.getFileName() + "\" is not loaded: its folder cannot be reached: " + unreachable->why + ". " + unreachable->mend, 0);
    if (!given.isDirectory())
        return refuse (deletedLibraryText (given.getFileName()), LoadReport::problemLibraryDeleted);
    // An entry that is a link out of the root (to "/", say) is no library: it is refused before
    // anything below it is looked at.
    if (!LibraryPlacement::resolveInside (given, root).has_value())
    {
        // Gone since it was seen (between a swap's two renames): away, not elsewhere.
        if (!given.isDirectory() && RegularFiles::whatIsAt (given.getFullPathName()) == "nothing")
            return refuse (deletedLibraryText (given.getFileName()), LoadReport::problemLibraryDeleted);
        fail ("522", "The library \"" + given.getFileName() + "\" leads outside the libraries folder, so it is not loaded. Put the library's own folder into \"" + root.getFullPathName() + "\".");
        return StepResult::failed;
    }
    // Named at a place outside the libraries folder, the libraries folder's library of that name
    // plays in its place only when it is the same library: another would play its sounds under
    // the session's states of its own, the wrong sounds told as right.
    if (placed->byName)
    {
        const auto verdict = LibraryIdentity::judgeNamesake (path, given, root, shouldStop, savedDigest);
        if (verdict.kind == LibraryIdentity::Verdict::Kind::stopped)
            return StepResult::stopped;
        if (verdict.kind != LibraryIdentity::Verdict::Kind::same)
        {
            fail ("524", verdict.message);
            // A failure of the session's library, not of the namesake another voice may play.
            findings.back().libraryKey = PathSpelling::normalisedPath (path);
            post (loadingReport (false));
            return StepResult::failed;
        }
    }
    folder = given;
    located = true;
    return StepResult::next;
}

LibraryReader::StepResult LibraryReader::findDatabase()
{
    // The search stays inside the library: links that leave it or loop, and special files, are
    // passed over and the first few named.
    const auto found = LibraryDatabases::findDatabases (folder, shouldStop);
    if (found.wasStopped)
        return StepResult::stopped;
    if (found.skippedCount > 0)
    {
        LoadReport notice;
        notice.line = "0";
        notice.message = "While looking for the analysis data of " + folder.getFileName() + ", these were passed over: " + NoticeLists::nameAFew (found.skipped, found.skippedCount);
        notice.severity = 1;
        post (std::move (notice));
    }
    if (found.databases.isEmpty())
    {
        metAbsence = true;
        fail ("162", noAnalysisDataText (folder, rate, found.specialDatabases));
        return StepResult::failed;
    }

    // No rate from the host yet: the library is read at the lowest rate it has (its loader reads
    // it at the others after), so the rate the host gives finds its read done.
    rates = ratesOf (found.databases);
    // A host that gave its rate since this read was asked for is read at that rate at once: the
    // read at the lowest would be overtaken at its first step.
    const auto host = rate <= 0.0 && hostRateNow ? hostRateNow() : 0.0;
    if (host > 0.0 && rates.contains (static_cast<int> (host)))
        rate = host;
    if (rate <= 0.0)
        rate = rateWithoutHost (rates);
    if (rate <= 0.0)
    {
        metAbsence = true;
        fail ("325", "The library \"" + folder.getFileName() + "\" has no analysis data named for a sample rate (a file such as \"Clustered_48000_256.db\"). Corpusmaker builds it: analyse the library's sounds again.", LoadReport::problemNoDatabaseForRate);
        return StepResult::failed;
    }
    rateChosen = true;
    const auto wanted = rateText (rate);
    // The rate a database is named for, read whole: "8000" is not the rate of "Clustered_48000_256.db".
    // Without a host rate the others are the rates the host may give: their tables are looked
    // ahead at too.
    otherDatabases.clear();
    for (const auto& file : found.databases)
    {
        const auto fileRates = ratesOf ({file});
        if (fileRates == juce::Array<int>{static_cast<int> (rate)} && juce::String (static_cast<int> (rate)) == wanted)
            databasePath = file.getFullPathName();
        else if (requestedRate <= 0.0 && host <= 0.0 && fileRates.size() == 1)
            otherDatabases.add (file.getFullPathName());
    }
    if (databasePath.isNotEmpty())
        return StepResult::next;
    LoadReport missingRate = LoadReport::error ("325", noDatabaseForRate (folder.getFileName(), wanted, rates), LoadReport::problemNoDatabaseForRate);
    // Without the host's rate among others it has, each rate the host may play at is a failure of
    // its own; a library with no rate at all fails alike at every one.
    missingRate.rate = rates.isEmpty() ? 0.0 : rate;
    metAbsence = true;
    if (failure.isEmpty())
        failure = missingRate.message;
    post (std::move (missingRate));
    return StepResult::failed;
}

LibraryReader::StepResult LibraryReader::openDatabase()
{
    post (loadingReport (true));
    loadingReported = true;
    if (!search.open (databasePath))
    {
        if (shouldStop())
            return StepResult::stopped;
        metAbsence = !RegularFiles::isRegularFile (juce::File (databasePath));
        metUnreadable = !metAbsence;
        fail ("302", unreadableDatabaseText (folder.getFileName(), search.getLastError()), LoadReport::problemUnreadableDatabase);
        endLoading();
        return StepResult::failed;
    }
    // While this thread checks every file's hash, a helper reads the frame table and decodes the
    // audio for what the check will most likely find.
    lookAhead = std::make_unique<LibraryLookAhead> (databasePath, regions, budget, lookAheadStop ? lookAheadStop : shouldStop, otherDatabases, hostsDatabaseSource());
    return StepResult::next;
}

LibraryReader::StepResult LibraryReader::checkFiles()
{
    idToPath.clear();
    if (search.checkAudioFiles (databasePath, idToPath))
        return StepResult::next;
    if (shouldStop())
        return StepResult::stopped;
    // A damaged database is no missing audio: the path changer could not mend it.
    if (search.didDatabaseFail())
    {
        metUnreadable = true;
        fail ("302", unreadableDatabaseText (folder.getFileName(), search.getLastError()), LoadReport::problemUnreadableDatabase);
    }
    else if (const auto& changed = search.getChangedFiles(); !changed.isEmpty())
    {
        // Sounds changed in place since the library was built: its analysis no longer holds for
        // them, and no other place of them mends it (Find offers none): building it again does.
        const auto& unusable = search.getUnusableFiles();
        juce::StringArray missingNames;
        for (const auto& name : unusable)
            if (!changed.contains (name))
                missingNames.add (name);
        const auto sounds = static_cast<int> (search.getSoundIds().size());
        fail (changedSoundsLine, changedSoundsText (libraryName(), filesOf (path, changed, sounds), filesOf (path, missingNames, sounds)));
    }
    else
    {
        LoadReport missing;
        missing.kind = LoadReport::Kind::filesMissing;
        missing.flag = true;
        missing.libraryName = search.getLibraryName();
        // A library may have thousands of sounds: the report names a few and counts them all.
        const auto& unusable = search.getUnusableFiles();
        auto& files = missing.missingFiles;
        files.libraryPath = path;
        for (int i = 0; i < std::min (unusable.size(), LoadReport::MissingFiles::namedFiles); ++i)
            files.firstNames.add (unusable[i]);
        files.count = unusable.size();
        files.setKey = juce::String::toHexString (unusable.joinIntoString ("\n").hashCode64()) + "/" + juce::String (unusable.joinIntoString ("\n").getNumBytesAsUTF8());
        files.sounds = static_cast<int> (search.getSoundIds().size());
        post (std::move (missing));
        if (failure.isEmpty())
            failure = "Audio files of the library " + search.getLibraryName() + " are missing.";
    }
    endLoading();
    return StepResult::failed;
}

LibraryReader::StepResult LibraryReader::readTables()
{
    search.setRegionString (regions);
    if (search.loadDatabase (databasePath))
        return StepResult::next;
    if (shouldStop())
        return StepResult::stopped;
    // Read through with no sound passing the regions: every sound is muted, which the voice's
    // play states keep silent; the library itself is whole.
    if (search.getIsLoaded())
        return StepResult::next;
    endLoading();
    if (search.didDatabaseFail())
    {
        metUnreadable = true;
        fail ("302", unreadableDatabaseText (folder.getFileName(), search.getLastError()), LoadReport::problemUnreadableDatabase);
    }
    else // neither read nor broken: all that is known is what the search says of it
        fail ("255", theLibrary (folder.getFileName()) + " could not be loaded: its table of frames was not read (" + search.getLastError() + "). Re-install the library, or analyse its sounds again with Corpusmaker.");
    return StepResult::failed;
}

LibraryReader::StepResult LibraryReader::loadAudio()
{
    const auto name = search.getLibraryName();
    auto& shared = SharedLibraryAudio::getInstance();
    const auto key = SharedLibraryAudio::keyOf (idToPath);
    // Another voice (of this plug-in or another instance) playing the same files lends its copy;
    // one decoding them now is waited for rather than raced.
    auto claim = shared.acquire (key, shouldStop);
    if (claim.stopped)
        return StepResult::stopped;
    if (claim.copy != nullptr)
    {
        // Decoded for another rate's database of the same files, under its ids: shown under this
        // database's, the samples shared.
        auto copy = DecodedLibrary::underIds (claim.copy, idToPath);
        if (!budget.tryReserveShared (copy->budgetKey(), copy->bytes))
        {
            fail ("281", tooLargeText (name, copy->bytes, budget));
            endLoading();
            return StepResult::failed;
        }
        audio = std::move (copy);
        return shouldStop() ? StepResult::stopped : StepResult::next;
    }

    const LibraryAudioDecoder::Problems problems{[this, &name] (const juce::String& file, const juce::String& why)
                                                 { fail ("426", "One of the audio files of the library \"" + name + "\" couldn't be loaded into RAM: \"" + file + "\" cannot be read as a sound: " + why + "."); },
                                                 [this, &name] (int64_t bytes)
                                                 { fail ("281", tooLargeText (name, bytes, budget)); }};
    auto outcome = LibraryAudioDecoder::Result::stopped;
    std::shared_ptr<DecodedLibrary> copy;
    try
    {
        copy = std::make_shared<DecodedLibrary>();
        outcome = LibraryAudioDecoder::decode (*copy, idToPath, budget, shouldStop, problems);
    }
    catch (...)
    {
        shared.abandon (key);
        if (copy != nullptr && copy->bytes > 0)
            budget.release (copy->bytes);
        throw;
    }
    if (outcome != LibraryAudioDecoder::Result::loaded)
    {
        // Only a whole library is lent to others; this copy goes with the failed load.
        shared.abandon (key);
        if (copy->bytes > 0 && outcome != LibraryAudioDecoder::Result::tooLarge)
            budget.release (copy->bytes);
        if (outcome == LibraryAudioDecoder::Result::stopped || shouldStop())
            return StepResult::stopped;
        // Follows from the file that failed, told with it; the voice stays silent.
        if (outcome == LibraryAudioDecoder::Result::someFilesFailed)
            fail ("280", "One of the audio files of the library \"" + name + "\" could not be loaded into RAM, so none of its sounds is played.");
        endLoading();
        return StepResult::failed;
    }
    // The bytes reserved while decoding become this read's share of the copy.
    const std::shared_ptr<const DecodedLibrary> published = copy;
    budget.adoptShared (published.get(), published->bytes);
    audio = published;
    shared.publish (key, published);
    return shouldStop() ? StepResult::stopped : StepResult::next;
}

juce::String LibraryReader::tooLongPathText (int bytes)
{
    return "The library path is " + juce::String (bytes) + " bytes long, longer than any path can be (" + juce::String (maxPathBytes - 1)
           + " bytes), so it names no library. Choose the library again from the library list.";
}

juce::String LibraryReader::libraryNameOf (const juce::String& path)
{
    // The text alone: the path may be too long or not a full one, which juce::File refuses.
    return path.trimCharactersAtEnd ("/").fromLastOccurrenceOf ("/", false, false);
}

juce::String LibraryReader::libraryName() const
{
    return folder != juce::File() ? folder.getFileName() : libraryNameOf (path);
}

juce::String LibraryReader::notLoadedText (const juce::String& libraryName, const juce::String& why)
{
    return theLibrary (libraryName) + " could not be loaded: " + why + ".";
}

juce::String LibraryReader::deletedLibraryText (const juce::String& libraryName)
{
    return theLibrary (libraryName) + " has been deleted. Please re-install it, select a different one or contact " + support + ".";
}

juce::String LibraryReader::nameMissingFiles (const LoadReport::MissingFiles& files)
{
    if (files.count <= 0 || files.firstNames.isEmpty())
        return {};

    const auto& named = files.firstNames;
    const auto rest = files.count - named.size();
    const auto list = rest > 0           ? named.joinIntoString (", ") + " and " + juce::String (rest) + " more"
                      : named.size() > 1 ? named.joinIntoString (", ", 0, named.size() - 1) + " and " + named[named.size() - 1]
                                         : named[0];
    return list + " (" + juce::String (files.count) + " of " + juce::String (files.sounds) + (files.sounds == 1 ? " sound)" : " sounds)");
}

juce::String LibraryReader::missingFilesText (const juce::String& libraryName, const LoadReport::MissingFiles& files)
{
    const auto filesText = nameMissingFiles (files);
    return "The library \"" + libraryName + "\" could not be loaded because audio files of it are missing or damaged"
           + (filesText.isEmpty() ? juce::String (".") : ": " + filesText + ".");
}

LoadReport::MissingFiles LibraryReader::filesOf (const juce::String& libraryPath, const juce::StringArray& names, int sounds)
{
    LoadReport::MissingFiles files;
    files.libraryPath = libraryPath;
    for (int i = 0; i < std::min (names.size(), LoadReport::MissingFiles::namedFiles); ++i)
        files.firstNames.add (names[i]);
    files.count = names.size();
    files.sounds = sounds;
    return files;
}

juce::String LibraryReader::changedSoundsText (const juce::String& libraryName, const LoadReport::MissingFiles& changed, const LoadReport::MissingFiles& missing)
{
    const auto changedText = nameMissingFiles (changed);
    const auto missingText = nameMissingFiles (missing);
    auto text = theLibrary (libraryName) + " could not be loaded because " + (changed.count == 1 ? juce::String ("a sound of it changed") : juce::String ("sounds of it changed"))
                + " since the library was built" + (changedText.isEmpty() ? juce::String() : ": " + changedText) + ".";
    if (missingText.isNotEmpty())
        text << " Audio files of it are missing too: " << missingText << "; put them back first.";
    return text + " Build the library again in Corpusmaker from its sounds as they are now to play them.";
}

juce::String LibraryReader::unreadableDatabaseText (const juce::String& libraryName, const juce::String& why)
{
    return theLibrary (libraryName) + " could not be loaded: its analysis data is there but cannot be read (" + why
           + "). Corpusmaker makes it again: analyse the library's sounds again, or choose another library.";
}
} // namespace sonaplex::audio
