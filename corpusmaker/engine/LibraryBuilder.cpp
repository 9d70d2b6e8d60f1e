#include "LibraryBuilder.h"

#include "BuildMessages.h"
#include "LibraryFolders.h"

#include <algorithm>
#include <filesystem>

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
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        total += entry.getFileSize();
    return total < folderSizeLimit;
}

std::optional<juce::String> LibraryBuilder::checkRequest (const Settings& settings)
{
    const auto& rates = availableRates();
    const auto anyRate = std::any_of (settings.rates.begin(), settings.rates.end(), [&] (int r)
                                      { return std::find (rates.begin(), rates.end(), r) != rates.end(); });
    if (!anyRate)
        return juce::String (BuildMessages::noRateChosen);
    if (settings.libraryName.trim().isEmpty())
        return juce::String (BuildMessages::noNameGiven);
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
    // A sibling, not a child: the plug-in lists every folder inside the root as a library.
    return librariesRoot.getSiblingFile ("." + librariesRoot.getFileName() + " (building)");
}

void LibraryBuilder::applySettings (const Settings& settings)
{
    manager.setLibrariesRoot (stagingRootFor (librariesRootOf (settings)));
    manager.setLibraryName (settings.libraryName);
    if (settings.idSeed)
        manager.setIdSeed (settings.idSeed);
}

bool LibraryBuilder::prepareLibraryFolder (const Settings& settings)
{
    applySettings (settings);
    if (!LibraryLayout (librariesRootOf (settings), settings.libraryName).hasValidName())
        return false;
    // A leftover of a build that was killed is replaced; the library in the root is not touched.
    if (manager.deleteExistingLibrary() && manager.createLibraryFolder())
        return true;
    stagingRootFor (librariesRootOf (settings)).deleteFile(); // only when empty
    return false;
}

LibraryBuilder::Report LibraryBuilder::finish (const Settings& settings, Report report)
{
    const auto root = librariesRootOf (settings);
    const auto staging = stagingRootFor (root);
    if (manager.getLibrariesRoot() == staging)
        manager.deletePath (manager.getLayout().getLibraryFolder());
    staging.deleteFile(); // only when empty: another build may still be using it
    manager.setLibrariesRoot (root);
    return report;
}

bool LibraryBuilder::moveIntoRoot (const Settings& settings)
{
    const auto root = librariesRootOf (settings);
    const auto staging = stagingRootFor (root);
    const auto staged = manager.getLayout().getLibraryFolder();
    const auto target = root.getChildFile (settings.libraryName);
    if (!root.createDirectory().wasOk())
        return false;

    const auto pathOf = [] (const juce::File& file)
    { return std::filesystem::path (file.getFullPathName().toStdString()); };
    std::error_code error;
    juce::File displaced;
    if (target.exists() || target.isSymbolicLink())
    {
        // The old library steps aside first, so that it can come back if the new one cannot move in.
        displaced = staging.getNonexistentChildFile (".replaced " + settings.libraryName, "", false);
        std::filesystem::rename (pathOf (target), pathOf (displaced), error);
        if (error)
            return false;
    }

    std::filesystem::rename (pathOf (staged), pathOf (target), error);
    if (error)
    {
        if (displaced != juce::File())
            std::filesystem::rename (pathOf (displaced), pathOf (target), error);
        return false;
    }

    if (displaced != juce::File())
        LibraryLayout::deleteChildRecursively (staging, displaced);
    return true;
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
    {
        Report report;
        report.outcome = Outcome::failed;
        report.messages.add (BuildMessages::cannotCreateDatabases);
        report.errorDetail = "cannot create " + manager.getLayout().getLibraryFolder().getFullPathName();
        return finish (settings, report);
    }

    return run (settings, shouldStop);
}

LibraryBuilder::Report LibraryBuilder::fail (const juce::String& detail)
{
    manager.deletePath (manager.getLayout().getLibraryFolder());
    Report report;
    report.outcome = Outcome::failed;
    report.messages.add (BuildMessages::cannotCreateDatabases);
    report.errorDetail = detail;
    return report;
}

LibraryBuilder::Report LibraryBuilder::run (const Settings& settings, const std::function<bool()>& shouldStop)
{
    applySettings (settings);
    manager.setStopCheck (shouldStop);

    const auto stopped = [&]
    {
        manager.deletePath (manager.getLayout().getLibraryFolder());
        Report report;
        report.outcome = Outcome::stopped;
        return finish (settings, report);
    };

    const auto mediaPath = settings.mediaFolder.getFullPathName();
    if (!manager.writeNewSamplesPath (mediaPath))
        return finish (settings, fail ("cannot write " + manager.getLayout().getNewSamplesPathFile().getFullPathName()));

    manager.countUsableFiles (settings.mediaFolder);
    const auto usable = manager.getUsableCount();

    std::vector<int> rates;
    for (const auto rate : availableRates())
        if (std::find (settings.rates.begin(), settings.rates.end(), rate) != settings.rates.end())
            rates.push_back (rate);
    const auto passes = static_cast<int> (rates.size());
    manager.setPassCount (passes);

    for (int pass = 0; pass < passes; ++pass)
    {
        manager.setPassIndex (pass);
        const auto result = manager.analyseFolder (mediaPath, rates[static_cast<size_t> (pass)]);
        if (result == DBManager::PassResult::stopped || (shouldStop != nullptr && shouldStop()))
            return stopped();
        if (result == DBManager::PassResult::failed)
            return finish (settings, fail (manager.getLastError()));

        if (!manager.buildClusteredDatabase (juce::String (rates[static_cast<size_t> (pass)])))
            return finish (settings, fail (manager.getLastError()));
        if (shouldStop != nullptr && shouldStop())
            return stopped();
    }

    Report report;
    report.usableCount = usable;
    report.tooShortCount = passes > 0 ? manager.getTooShortCount() / passes : 0;
    report.unreadableCount = passes > 0 ? manager.getUnreadableCount() / passes : 0;

    if (!manager.removeWorkingFolders (settings.libraryName))
        return finish (settings, fail ("cannot remove the working folders of " + manager.getLayout().getLibraryFolder().getFullPathName()));

    juce::String warnings;
    if (report.tooShortCount != 0)
        warnings << juce::String (report.tooShortCount) << BuildMessages::lessThanASecond;
    if (report.unreadableCount != 0)
        warnings << juce::String (report.unreadableCount) << BuildMessages::unreadable;

    if (usable == 0)
    {
        report.outcome = Outcome::notUsable;
        report.messages.add (BuildMessages::noSamples);
    }
    else if (report.tooShortCount + report.unreadableCount < usable)
    {
        report.outcome = Outcome::done;
        report.libraryKept = true;
        report.messages.add (BuildMessages::done);
        if (warnings.isNotEmpty())
            report.messages.add (warnings + BuildMessages::unexpectedBehaviour);
    }
    else
    {
        report.outcome = Outcome::notUsable;
        report.messages.add (warnings + BuildMessages::noneUsable);
    }

    if (report.libraryKept && !moveIntoRoot (settings))
        return finish (settings, fail ("cannot move the new library into " + librariesRootOf (settings).getFullPathName()));
    if (!report.libraryKept)
        manager.deletePath (manager.getLayout().getLibraryFolder());
    return finish (settings, report);
}
} // namespace corpusmaker
