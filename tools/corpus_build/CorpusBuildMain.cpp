// corpus_build --folder DIR --name NAME --rates 44100[,48000...] [--root DIR] [--seed N]
//              [--threads N] [--thumbnail IMAGE] [--progress]
// --threads: how many threads analyse the files (default: every core); the library is the same for any number.
// Exit code: 0 library built, 1 build refused, failed or not usable, 2 bad arguments.
// Warnings go to the standard output as they come, the messages to the standard error at the end.

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/CustomThumbnail.h>
#include <corpusmaker/engine/CustomThumbnailList.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <corpusmaker/engine/LibraryFolders.h>

#include <iostream>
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

juce::String valueOf (const juce::StringArray& args, const juce::String& option)
{
    const auto index = args.indexOf (option);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}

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
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    corpusmaker::LibraryBuilder::Settings settings;
    const auto folder = valueOf (args, "--folder");
    if (folder.isEmpty())
        return usage ("--folder is required");
    settings.mediaFolder = absoluteFile (folder);
    settings.libraryName = valueOf (args, "--name");

    for (const auto& rate : juce::StringArray::fromTokens (valueOf (args, "--rates"), ",", ""))
    {
        const auto& rates = corpusmaker::LibraryBuilder::availableRates();
        if (!rate.containsOnly ("0123456789") || std::find (rates.begin(), rates.end(), rate.getIntValue()) == rates.end())
            return usage ("unknown rate " + rate + " (44100, 48000, 88200, 96000, 176400 or 192000)");
        settings.rates.push_back (rate.getIntValue());
    }

    const auto root = valueOf (args, "--root");
    settings.librariesRoot = root.isNotEmpty() ? absoluteFile (root) : corpusmaker::getLibrariesFolder();

    const auto seed = valueOf (args, "--seed");
    if (seed.isNotEmpty())
    {
        if (!seed.containsOnly ("0123456789"))
            return usage ("--seed takes a decimal number");
        settings.idSeed = static_cast<uint64_t> (seed.getLargeIntValue());
    }

    if (args.contains ("--threads"))
    {
        const auto threads = valueOf (args, "--threads");
        if (threads.isEmpty() || !threads.containsOnly ("0123456789") || threads.length() > 4 || threads.getIntValue() < 1)
            return usage ("--threads takes a number of threads from 1");
        settings.threads = threads.getIntValue();
    }

    if (const auto refusal = corpusmaker::LibraryBuilder::checkRequest (settings))
    {
        std::cerr << refusal->toStdString() << std::endl;
        return 1;
    }

    // A custom thumbnail starts its list entry with the image and completes it with the name.
    const auto thumbnail = valueOf (args, "--thumbnail");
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
            std::cerr << "cannot write " << list.getFile().getFullPathName() << std::endl;
    }

    corpusmaker::LibraryBuilder::Report report;
    int threadsUsed = 1;
    try
    {
        corpusmaker::DBManager manager (settings.librariesRoot);
        manager.setThreadCount (settings.threads);
        threadsUsed = manager.getThreadCount();
        ProgressPrinter printer;
        if (args.contains ("--progress"))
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
    if (report.libraryFolder != juce::File())
        std::cout << "library: " << report.libraryFolder.getFullPathName() << "\n";
    if (report.filesCounted)
        std::cout << "usable: " << report.usableCount << ", too short: " << report.tooShortCount
                  << ", unreadable: " << report.unreadableCount << ", out of memory: " << report.outOfMemoryCount << "\n";
    std::cout << "threads: " << threadsUsed << "\n";
    std::cout << std::flush;

    return report.outcome == corpusmaker::LibraryBuilder::Outcome::done ? 0 : 1;
}
