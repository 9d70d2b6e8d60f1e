#include "LibraryBuilder.h"

#include "BuildHold.h"
#include "BuildMessages.h"
#include "CheckedFileWrite.h"
#include "HeapRetention.h"
#include "LibraryFolders.h"
#include "MediaFolder.h"

#include <platform/LibraryNameRule.h>

#include <algorithm>
#include <new>
#include <vector>

namespace corpusmaker
{
const std::vector<int>& LibraryBuilder::availableRates()
{
    static const std::vector<int> rates{44100, 48000, 88200, 96000, 176400, 192000};
    return rates;
}

LibraryBuilder::LibraryBuilder (DBManager& dbManager)
    : manager (dbManager)
{
}

bool LibraryBuilder::isFolderSmallEnough (const juce::File& folder)
{
    juce::int64 total = 0;
    for (const auto& entry : MediaFolder::list (folder))
        if (entry.kind == MediaFolder::Entry::Kind::regular)
            total += entry.size;
    return total < folderSizeLimit;
}

std::optional<juce::String> LibraryBuilder::checkName (const juce::String& name)
{
    using Problem = sonaplex::platform::LibraryNameProblem;
    if (name == "." || name == "..")
        return juce::String (BuildMessages::nameIsDots);
    if (LibraryLayout::isBuilderFolderName (name))
        return "\"" + name + "\"" + BuildMessages::nameIsBuildersOwn;

    // The plug-in's own rule: a library it would not list is never built.
    switch (sonaplex::platform::findLibraryNameProblem (name))
    {
        case Problem::none:
            return std::nullopt;
        case Problem::empty:
            return juce::String (BuildMessages::noNameGiven);
        case Problem::leadingDot:
            return juce::String (BuildMessages::nameStartsWithDot);
        case Problem::separator:
            return juce::String (BuildMessages::nameHasSeparator);
        case Problem::controlCharacter:
            return juce::String (BuildMessages::nameHasControlCharacter);
        case Problem::path:
            return juce::String (BuildMessages::nameStartsWithTilde);
        case Problem::tooLong:
            return juce::String (BuildMessages::nameTooLong) + " (this one has " + juce::String (name.getNumBytesAsUTF8()) + ")";
    }
    return juce::String (BuildMessages::nameTooLong);
}

std::optional<juce::String> LibraryBuilder::checkRequest (const Settings& settings)
{
    const auto& rates = availableRates();
    const auto anyRate = std::any_of (settings.rates.begin(), settings.rates.end(), [&] (int r)
                                      { return std::find (rates.begin(), rates.end(), r) != rates.end(); });
    if (!anyRate)
        return juce::String (BuildMessages::noRateChosen);
    if (const auto nameProblem = checkName (settings.libraryName))
        return nameProblem;
    if (const auto folderProblem = MediaFolder::checkReadable (settings.mediaFolder))
        return folderProblem;
    if (!isFolderSmallEnough (settings.mediaFolder))
        return juce::String (BuildMessages::folderTooLarge);
    return std::nullopt;
}

juce::File LibraryBuilder::librariesRootOf (const Settings& settings)
{
    return settings.librariesRoot == juce::File() ? getLibrariesFolder() : settings.librariesRoot;
}

juce::File LibraryBuilder::stagingRootFor (const juce::File& librariesRoot)
{
    return LibraryStaging::stagingRootFor (librariesRoot);
}

void LibraryBuilder::applySettings (const Settings& settings)
{
    manager.setLibraryName (settings.libraryName);
    manager.setThreadCount (settings.threads);
    if (settings.idSeed)
        manager.setIdSeed (settings.idSeed);
}

bool LibraryBuilder::prepareLibraryFolder (const Settings& settings)
{
    prepareError.clear();
    prepareDiskFull = false;
    prepareNotAFolder = false;
    applySettings (settings);
    const auto root = librariesRootOf (settings);
    manager.setLibrariesRoot (root);
    if (const auto nameProblem = checkName (settings.libraryName))
    {
        prepareError = *nameProblem;
        return false;
    }

    // A root that cannot be a folder fails now, not after the whole analysis.
    if (const auto created = CheckedFileWrite::createFolder (root); !created.ok)
    {
        prepareError = created.error;
        prepareDiskFull = created.diskFull;
        prepareNotAFolder = created.notAFolder;
        return false;
    }

    LibraryStaging::cleanLeftovers (root);
    if (!staging.create (root))
    {
        prepareError = staging.getError();
        prepareDiskFull = staging.wasDiskFull();
        prepareNotAFolder = staging.wasPlaceTaken();
        return false;
    }

    manager.setLibrariesRoot (staging.getFolder());
    if (manager.createLibraryFolder())
        return true;

    prepareError = "cannot create " + manager.getLayout().getLibraryFolder().getFullPathName();
    staging.release();
    manager.setLibrariesRoot (root);
    return false;
}

LibraryBuilder::Report LibraryBuilder::finish (const Settings& settings, Report report)
{
    manager.releaseHeldRows(); // whatever the outcome, their working databases go with the staging folder
    staging.release();         // the staged library, or what is left of it, goes with the staging folder
    manager.setLibrariesRoot (librariesRootOf (settings));
    if (!checkName (settings.libraryName))
        report.libraryFolder = manager.getLayout().getLibraryFolder();
    return report;
}

juce::String LibraryBuilder::getPrepareMessage (const Settings& settings) const
{
    if (prepareDiskFull)
        return BuildMessages::diskFullWhileWriting + settings.libraryName;
    // Only the user can move a file that stands where a folder must be: say which.
    if (prepareNotAFolder)
        return BuildMessages::cannotCreateDatabases + juce::String (":\n") + prepareError;
    return BuildMessages::cannotCreateDatabases;
}

LibraryBuilder::Report LibraryBuilder::fail (const Settings& settings, Report report, const juce::String& detail, bool diskFull)
{
    report.outcome = Outcome::failed;
    report.libraryKept = false;
    report.messages.clear();
    report.messages.add (diskFull ? BuildMessages::diskFullWhileWriting + settings.libraryName : juce::String (BuildMessages::cannotCreateDatabases));
    report.errorDetail = detail;
    return finish (settings, report);
}

LibraryBuilder::Report LibraryBuilder::build (const Settings& settings, const std::function<bool()>& shouldStop)
{
    if (const auto refusal = checkRequest (settings))
    {
        Report report;
        report.messages.add (*refusal);
        return report;
    }

    if (!prepareLibraryFolder (settings))
        return fail (settings, {}, prepareError, prepareDiskFull);

    return run (settings, shouldStop);
}

LibraryBuilder::Report LibraryBuilder::run (const Settings& settings, const std::function<bool()>& shouldStop)
{
    const HeapRetention retention; // from the first file to the last database
    try
    {
        return runStaged (settings, shouldStop);
    }
    catch (const std::bad_alloc&)
    {
        // Files that do not fit are skipped inside the passes; this is memory running out elsewhere,
        // and what the unwinding freed is enough to clean up and say so.
        Report report;
        report.outcome = Outcome::failed;
        report.messages.add (BuildMessages::notEnoughMemoryFor + settings.libraryName);
        report.errorDetail = "out of memory";
        return finish (settings, report);
    }
}

namespace
{
    // The first few names, as many as a message window holds beside the other lines: its OK
    // button goes down with every line of text, and must stay on the screen.
    juce::String someNames (const juce::StringArray& files)
    {
        constexpr int mostNames = 5;
        constexpr int mostCharacters = 100;
        juce::String text;
        int named = 0;
        for (; named < std::min (mostNames, files.size()); ++named)
        {
            const auto next = named == 0 ? files[named] : text + ", " + files[named];
            if (named > 0 && next.length() > mostCharacters)
                break;
            text = next;
        }
        if (files.size() > named)
            text << " and " << juce::String (files.size() - named) << " more";
        return text;
    }

    // How many files, what they are and their names. Named files are counted one by one: a file
    // that is left out at some of the rates is left out of the library all the same.
    juce::String countedLine (int count, const BuildMessages::Counted& what, const juce::StringArray& files, const BuildMessages::Counted* advice = nullptr)
    {
        juce::String line;
        const auto counted = files.isEmpty() ? count : files.size();
        line << juce::String (counted) << what.after (counted);
        if (files.isEmpty())
            return line << ".\n";
        if (advice != nullptr)
            return line << ".\n"
                        << advice->after (files.size()) << someNames (files) << ".\n";
        return line << ": " << someNames (files) << ".\n";
    }

    // The files that could not be read, each named with why: one line per reason, the most
    // common first, as many as a message window holds.
    juce::String unreadableLines (int count, const juce::StringArray& files, const juce::StringArray& reasons)
    {
        constexpr int mostReasons = 4;
        const auto counted = files.isEmpty() ? count : files.size();
        juce::String text;
        text << juce::String (counted) << BuildMessages::unreadable.after (counted);
        if (files.isEmpty())
            return text << ".\n";
        juce::StringArray distinct;
        std::vector<juce::StringArray> named;
        for (int i = 0; i < files.size(); ++i)
        {
            const auto reason = reasons[i].isNotEmpty() ? reasons[i] : juce::String ("it cannot be read");
            auto index = distinct.indexOf (reason);
            if (index < 0)
            {
                index = distinct.size();
                distinct.add (reason);
                named.emplace_back();
            }
            named[static_cast<size_t> (index)].add (files[i]);
        }
        std::vector<int> order (static_cast<size_t> (distinct.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int> (i);
        std::stable_sort (order.begin(), order.end(), [&named] (int a, int b)
                          { return named[static_cast<size_t> (a)].size() > named[static_cast<size_t> (b)].size(); });
        text << ":\n";
        int others = 0;
        for (size_t i = 0; i < order.size(); ++i)
        {
            const auto& group = named[static_cast<size_t> (order[i])];
            if (static_cast<int> (i) < mostReasons)
                text << someNames (group) << ": " << distinct[order[i]] << ".\n";
            else
                others += group.size();
        }
        if (others > 0)
            text << juce::String (others) << BuildMessages::unreadableForOtherReasons.after (others) << "\n";
        return text;
    }
} // namespace

juce::String LibraryBuilder::warningLines (const Report& report, bool withOneSecond, bool libraryKept)
{
    // Every file left out is said to be left out, with its name; only the files of exactly one
    // second go into a library, and only they can surprise whoever plays it.
    juce::String warnings;
    if (report.tooShortCount != 0 || !report.tooShortFiles.isEmpty())
        warnings << countedLine (report.tooShortCount, BuildMessages::lessThanASecond, report.tooShortFiles);

    juce::StringArray unreadable, reasons;
    for (int i = 0; i < report.unreadableFiles.size(); ++i)
    {
        if (report.badNameFiles.contains (report.unreadableFiles[i]))
            continue;
        unreadable.add (report.unreadableFiles[i]);
        reasons.add (report.unreadableReasons[i]);
    }
    const auto unreadableCount = std::max (0, report.unreadableCount - report.badNameCount);
    if (unreadableCount != 0 || !unreadable.isEmpty())
        warnings << unreadableLines (unreadableCount, unreadable, reasons);
    if (!report.badNameFiles.isEmpty())
        warnings << countedLine (report.badNameCount, BuildMessages::nameNotUtf8File, report.badNameFiles, &BuildMessages::badNameAdvice);

    if (report.outOfMemoryCount != 0 || !report.outOfMemoryFiles.isEmpty())
        warnings << countedLine (report.outOfMemoryCount, BuildMessages::outOfMemory, report.outOfMemoryFiles);
    if (withOneSecond && (report.oneSecondCount != 0 || !report.oneSecondFiles.isEmpty()))
    {
        warnings << countedLine (report.oneSecondCount, BuildMessages::exactlyOneSecond, report.oneSecondFiles);
        if (libraryKept)
            warnings << BuildMessages::oneSecondKept.after (report.oneSecondFiles.isEmpty() ? report.oneSecondCount : report.oneSecondFiles.size()) << BuildMessages::unexpectedBehaviour;
    }
    return warnings;
}

LibraryBuilder::Report LibraryBuilder::runStaged (const Settings& settings, const std::function<bool()>& shouldStop)
{
    applySettings (settings);
    manager.setStopCheck (shouldStop);
    Report report;

    if (!staging.isActive())
        return fail (settings, report, "the build has no staging folder", false);
    manager.setLibrariesRoot (staging.getFolder());

    const auto stopped = [&]
    {
        Report stoppedReport;
        stoppedReport.outcome = Outcome::stopped;
        return finish (settings, stoppedReport);
    };

    const auto mediaPath = settings.mediaFolder.getFullPathName();
    if (!manager.writeNewSamplesPath (mediaPath))
        return fail (settings, report, manager.getLastError(), manager.wasDiskFull());

    manager.countUsableFiles (settings.mediaFolder);
    const auto soundFiles = manager.getUsableCount();
    report.filesCounted = true;
    report.soundFileCount = soundFiles;
    report.skippedCount = manager.getSkippedCount();

    std::vector<int> rates;
    for (const auto rate : availableRates())
        if (std::find (settings.rates.begin(), settings.rates.end(), rate) != settings.rates.end())
            rates.push_back (rate);
    const auto passes = static_cast<int> (rates.size());
    // One pass decodes each file once for all rates; the progress runs over it once.
    manager.setPassIndex (0);
    manager.setPassCount (1);

    BuildHold::reach (BuildHold::Moment::beforeFirstFile, shouldStop);
    const auto result = manager.analyseFolder (mediaPath, rates);
    {
        // Each file counts once per rate: the report gives the counts of one rate.
        const auto divisor = std::max (1, passes);
        report.tooShortCount = manager.getTooShortCount() / divisor;
        report.unreadableCount = manager.getUnreadableCount() / divisor;
        report.outOfMemoryCount = manager.getOutOfMemoryCount() / divisor;
        report.oneSecondCount = manager.getOneSecondCount() / divisor;
        const auto unusable = manager.getTooShortCount() + manager.getUnreadableCount() + manager.getOutOfMemoryCount() + manager.getOneSecondCount();
        report.usableCount = std::max (0, soundFiles * divisor - unusable) / divisor;
        report.unreadableFiles = manager.getUnreadableFiles();
        report.unreadableReasons = manager.getUnreadableReasons();
        report.badNameFiles = manager.getBadNameFiles();
        report.badNameCount = report.badNameFiles.size(); // a name is not UTF-8 at any rate
        report.tooShortFiles = manager.getTooShortFiles();
        report.oneSecondFiles = manager.getOneSecondFiles();
        report.outOfMemoryFiles = manager.getOutOfMemoryFiles();
    }
    if (result == DBManager::PassResult::stopped || (shouldStop != nullptr && shouldStop()))
        return stopped();
    if (result == DBManager::PassResult::failed)
        return fail (settings, report, manager.getLastError(), manager.wasDiskFull());

    std::vector<int> ratesWithoutFrames;
    for (const auto rate : rates)
        if (manager.getFramesWritten (rate) == 0)
            ratesWithoutFrames.push_back (rate);

    if (!manager.buildClusteredDatabases (rates))
    {
        if (shouldStop != nullptr && shouldStop())
            return stopped(); // the rebuild was interrupted, not failed
        return fail (settings, report, manager.getLastError(), manager.wasDiskFull());
    }
    if (shouldStop != nullptr && shouldStop())
        return stopped();

    if (!manager.removeWorkingFolders (settings.libraryName))
        return fail (settings, report, "cannot remove the working folders of " + manager.getLayout().getLibraryFolder().getFullPathName(), false);

    // Where no rate has a frame, the message saying so covers the files of one second too.
    const auto noneUsable = report.tooShortCount + report.unreadableCount + report.outOfMemoryCount >= soundFiles;
    const auto keeping = soundFiles != 0 && !noneUsable && ratesWithoutFrames.empty();
    const auto warnings = warningLines (report, ratesWithoutFrames.size() < rates.size(), keeping);
    const auto skipped = report.skippedCount != 0 ? juce::String (report.skippedCount) + BuildMessages::skipped.after (report.skippedCount) : juce::String();

    if (soundFiles == 0)
    {
        report.outcome = Outcome::notUsable;
        report.messages.add (skipped + BuildMessages::noSamples);
    }
    else if (noneUsable)
    {
        report.outcome = Outcome::notUsable;
        report.messages.add (warnings + BuildMessages::noneUsable);
    }
    else if (!ratesWithoutFrames.empty())
    {
        // Files of exactly one second are analysed but give no block: a library without frames
        // would load and never sound.
        juce::String noFrames (BuildMessages::noFrames);
        if (ratesWithoutFrames.size() < rates.size())
        {
            juce::StringArray names;
            for (const auto rate : ratesWithoutFrames)
                names.add (juce::String (rate));
            noFrames = noFrames.replace ("to play", "to play at " + names.joinIntoString (" and ") + " Hz");
        }
        report.outcome = Outcome::notUsable;
        report.messages.add (warnings + noFrames);
    }
    else
    {
        report.outcome = Outcome::done;
        report.libraryKept = true;
        report.messages.add (BuildMessages::done);
        if (warnings.isNotEmpty() || skipped.isNotEmpty())
            report.messages.add (warnings + skipped);
    }

    // The last moment a stop is heeded, right before the root is touched: a stop asked for until
    // here leaves the old library as it was, one asked for later finds the build ended.
    BuildHold::reach (BuildHold::Moment::beforePublish, shouldStop);
    if (shouldStop != nullptr && shouldStop())
        return stopped();
    if (report.libraryKept && !staging.publish (settings.libraryName))
        return fail (settings, report, staging.getError(), staging.wasDiskFull());
    return finish (settings, report);
}
} // namespace corpusmaker
