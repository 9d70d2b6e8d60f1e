// corpus_build --folder DIR --name NAME --rates 44100[,48000...] [--root DIR] [--seed N]
//              [--threads N] [--thumbnail IMAGE] [--progress]
// --threads: how many threads analyse the files (default: every core); the library is the same for any number.
// Exit code: 0 library built, 1 build refused, failed or not usable, 2 bad arguments.
// usable counts the sound files that give frames; too short, unreadable, out of memory and one
// second long those that do not (per rate, averaged over the rates); skipped the folder's other entries.
// Warnings go to the standard output as they come, the messages to the standard error at the end.

#include <corpusmaker/engine/BuildHold.h>
#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/CustomThumbnail.h>
#include <corpusmaker/engine/CustomThumbnailList.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <corpusmaker/engine/LibraryFolders.h>
#include <corpusmaker/engine/MediaFolder.h>

#include <cstring>
#include <iostream>
#include <map>
#include <new>

namespace
{
class ProgressPrinter final : public corpusmaker::DBManager::Listener
{
public:
    void progressChanged (float percent) override { std::cerr << "progress " << percent << std::endl; }
};

int usage (const juce::String& problem)
{
    std::cerr << "corpus_build: " << problem << "\n"
              << "usage: corpus_build --folder DIR --name NAME --rates 44100[,48000...] [--root DIR] [--seed N] [--threads N] [--thumbnail IMAGE] [--progress]\n";
    return 2;
}

// The options as given: each value is the argument after its option, whatever it looks like, so
// "--name --progress" names the library "--progress" and turns nothing on.
struct Arguments
{
    std::map<juce::String, std::string> values; // raw bytes, checked for UTF-8 where they are read
    bool progress = false;

    bool has (const juce::String& option) const { return values.count (option) != 0; }

    juce::String text (const juce::String& option) const
    {
        const auto found = values.find (option);
        return found == values.end() ? juce::String() : juce::String::fromUTF8 (found->second.data(), static_cast<int> (found->second.size()));
    }

    bool isUtf8 (const juce::String& option) const
    {
        bool valid = true;
        if (const auto found = values.find (option); found != values.end())
            corpusmaker::MediaFolder::displayName (found->second, &valid);
        return valid;
    }

    juce::String shown (const juce::String& option) const
    {
        const auto found = values.find (option);
        return found == values.end() ? juce::String() : corpusmaker::MediaFolder::displayName (found->second);
    }
};

const juce::StringArray optionsWithValues{"--folder", "--name", "--rates", "--root", "--seed", "--threads", "--thumbnail"};

juce::File absoluteFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

const char* outcomeName (corpusmaker::LibraryBuilder::Outcome outcome)
{
    using Outcome = corpusmaker::LibraryBuilder::Outcome;
    switch (outcome)
    {
        case Outcome::done:
            return "done";
        case Outcome::notUsable:
            return "not usable";
        case Outcome::refused:
            return "refused";
        case Outcome::failed:
            return "failed";
        case Outcome::stopped:
            return "stopped";
    }
    return "unknown";
}
} // namespace

int main (int argc, char* argv[])
{
    // Tests hold a build at a moment of theirs, as they do Corpusmaker's.
    if (!corpusmaker::BuildHold::armFromEnvironment())
        return usage ("CORPUSMAKER_TEST_HOLD_AT and CORPUSMAKER_TEST_HOLD_FILE must name a moment of a build and an absolute path");

    Arguments args;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (option == "--progress")
        {
            args.progress = true;
        }
        else if (optionsWithValues.contains (option))
        {
            // Given last without its value, it has an empty one, which its own check refuses.
            args.values[option] = i + 1 < argc ? std::string (argv[++i]) : std::string();
        }
        else
        {
            return usage ("unknown argument " + corpusmaker::MediaFolder::displayName (argv[i]));
        }
    }
    for (const auto& option : optionsWithValues)
        if (option != "--name" && !args.isUtf8 (option))
            return usage (option + " takes UTF-8 text, and this is not: " + args.shown (option));

    corpusmaker::LibraryBuilder::Settings settings;
    const auto folder = args.text ("--folder");
    if (folder.isEmpty())
        return usage ("--folder is required");
    settings.mediaFolder = absoluteFile (folder);
    settings.libraryName = args.text ("--name");

    for (const auto& rate : juce::StringArray::fromTokens (args.text ("--rates"), ",", ""))
    {
        const auto& rates = corpusmaker::LibraryBuilder::availableRates();
        if (!rate.containsOnly ("0123456789") || std::find (rates.begin(), rates.end(), rate.getIntValue()) == rates.end())
            return usage ("unknown rate " + rate + " (44100, 48000, 88200, 96000, 176400 or 192000)");
        settings.rates.push_back (rate.getIntValue());
    }

    const auto root = args.text ("--root");
    settings.librariesRoot = root.isNotEmpty() ? absoluteFile (root) : corpusmaker::getLibrariesFolder();

    const auto seed = args.text ("--seed");
    if (seed.isNotEmpty())
    {
        if (!seed.containsOnly ("0123456789"))
            return usage ("--seed takes a decimal number");
        settings.idSeed = static_cast<uint64_t> (seed.getLargeIntValue());
    }

    if (args.has ("--threads"))
    {
        const auto threads = args.text ("--threads");
        if (threads.isEmpty() || !threads.containsOnly ("0123456789") || threads.length() > 4 || threads.getIntValue() < 1)
            return usage ("--threads takes a number of threads from 1");
        settings.threads = threads.getIntValue();
    }

    // A folder name holds bytes, a library name must be text: the plug-in finds it by its UTF-8 name.
    if (!args.isUtf8 ("--name"))
    {
        std::cerr << corpusmaker::BuildMessages::nameNotUtf8 << args.shown ("--name") << std::endl;
        return 1;
    }

    if (const auto refusal = corpusmaker::LibraryBuilder::checkRequest (settings))
    {
        std::cerr << refusal->toStdString() << std::endl;
        return 1;
    }

    // A custom thumbnail starts its list entry with the image and completes it with the name.
    const auto thumbnail = args.text ("--thumbnail");
    if (thumbnail.isNotEmpty())
    {
        if (const auto problem = corpusmaker::CustomThumbnail::check (absoluteFile (thumbnail)))
        {
            std::cerr << corpusmaker::BuildMessages::thumbnailSizeWrong << "\n"
                      << *problem << std::endl;
            return 1;
        }
        const corpusmaker::CustomThumbnailList list (corpusmaker::getCustomThumbnailListFile());
        if (!list.appendImagePath (absoluteFile (thumbnail)) || !list.appendLibraryName (settings.libraryName))
            std::cerr << "cannot write " << list.getFile().getFullPathName() << ": " << list.getError() << std::endl;
    }

    corpusmaker::LibraryBuilder::Report report;
    int threadsUsed = 1;
    try
    {
        corpusmaker::DBManager manager (settings.librariesRoot);
        manager.setThreadCount (settings.threads);
        threadsUsed = manager.getThreadCount();
        ProgressPrinter printer;
        if (args.progress)
            manager.addListener (&printer);
        corpusmaker::LibraryBuilder builder (manager);
        report = builder.build (settings);
        manager.removeListener (&printer);
    }
    catch (const std::bad_alloc&)
    {
        std::cerr << corpusmaker::BuildMessages::notEnoughMemoryFor << settings.libraryName << std::endl;
        std::cout << "outcome: failed" << std::endl;
        return 1;
    }

    for (const auto& message : report.messages)
        std::cerr << message << std::endl;
    if (report.errorDetail.isNotEmpty())
        std::cerr << report.errorDetail << std::endl;

    std::cout << "outcome: " << outcomeName (report.outcome) << "\n";
    // Only a library that was published is there to name.
    if (report.libraryKept)
        std::cout << "library: " << report.libraryFolder.getFullPathName() << "\n";
    if (report.filesCounted)
        std::cout << "usable: " << report.usableCount << ", too short: " << report.tooShortCount
                  << ", unreadable: " << report.unreadableCount << ", out of memory: " << report.outOfMemoryCount
                  << ", one second long: " << report.oneSecondCount << ", skipped: " << report.skippedCount << "\n";
    std::cout << "threads: " << threadsUsed << "\n";
    std::cout << std::flush;

    return report.outcome == corpusmaker::LibraryBuilder::Outcome::done ? 0 : 1;
}
