#include "ReadsAside.h"

#include "LibraryLookAhead.h"

#include <algorithm>
#include <utility>

namespace sonaplex::audio
{
ReadsAside::ReadsAside (DecodedAudioBudget& budgetToUse, std::function<double()> hostRateSource, std::function<void (LoadReport)> carryReport)
    : budget (budgetToUse)
    , hostRate (std::move (hostRateSource))
    , carry (std::move (carryReport))
{
}

ReadsAside::~ReadsAside()
{
    letGoOfLookAhead();
    clear();
}

void ReadsAside::put (std::unique_ptr<LibraryReader> library, std::vector<std::unique_ptr<LibraryReader>> others)
{
    auto made = std::make_unique<Summary>();
    // What was read, at the rate it was read at (any, for a failure the rate had no part in).
    made->target = LoadTarget{library->getPath(), library->failedBeforeRate() ? 0.0 : library->getSampleRate(), library->getDatabasePath(), library->getSearch().getDatabaseIdentity(), library->getSoundsDigest()};
    made->ready = library->isReady();
    for (const auto& other : others)
        made->otherRates.push_back (other->getSampleRate());
    clear();
    {
        const std::lock_guard<std::mutex> locked (lock);
        summary = std::move (made);
    }
    read = std::move (library);
    atOtherRates = std::move (others);
}

bool ReadsAside::hasReadyFor (const LoadTarget& wanted) const
{
    // Only the loader changes what is kept, so the copy stays true while the disk is looked at
    // with the lock let go: the message thread takes it to choose.
    LoadTarget kept;
    {
        const std::lock_guard<std::mutex> locked (lock);
        if (!summaryServes (wanted))
            return false;
        kept = summary->target;
    }
    return kept.isUnchangedOnDisk();
}

juce::String ReadsAside::digestOfReadyFor (const LoadTarget& wanted) const
{
    const std::lock_guard<std::mutex> locked (lock);
    return summaryServes (wanted) ? summary->target.soundsDigest : juce::String();
}

bool ReadsAside::mayHaveReadyFor (const LoadTarget& wanted) const
{
    const std::lock_guard<std::mutex> locked (lock);
    return summaryServes (wanted);
}

bool ReadsAside::summaryServes (const LoadTarget& wanted) const
{
    if (summary == nullptr || !summary->ready || summary->target.path != wanted.path)
        return false;
    const auto& rates = summary->otherRates;
    return wanted.rate <= 0.0 || summary->target.rate == wanted.rate || std::find (rates.begin(), rates.end(), wanted.rate) != rates.end();
}

std::unique_ptr<LibraryReader> ReadsAside::takeFor (const LoadTarget& wanted)
{
    if (read == nullptr)
        return nullptr;
    const auto anyRate = read->failedBeforeRate() || read->gaveUpOnChanges();
    if (LoadTarget{read->getPath(), anyRate ? wanted.rate : read->getSampleRate()}.serves (wanted))
    {
        auto taken = std::move (read);
        clear();
        return taken;
    }
    // Read at the wanted rate too, while no host rate was known: that read comes forward, and
    // what was read at the others goes.
    for (auto& other : atOtherRates)
    {
        if (other->getPath() == wanted.path && other->getSampleRate() == wanted.rate)
        {
            auto taken = std::move (other);
            clear();
            return taken;
        }
    }
    return nullptr;
}

BudgetedAudio ReadsAside::takeAudioOf (const juce::String& path)
{
    if (!isOf (path))
        return {};
    // The budget share goes with the copy; the rest of what was read is freed here.
    BudgetedAudio kept (budget, read->takeAudio());
    clear();
    return kept;
}

void ReadsAside::dropUnlessOf (const juce::String& path)
{
    if (read != nullptr && read->getPath() != path)
        clear();
    // A stopped read's look ahead decodes for the next read of its library only.
    if (keptLookAhead != nullptr && lookAheadPath != path)
        letGoOfLookAhead();
}

void ReadsAside::dropIfRebuilt()
{
    // A failed read stands as it is: its failure was told, and reading a library that keeps
    // changing again would tell it twice for one choice.
    if (read != nullptr && read->isReady() && read->getSearch().hasDatabaseChanged())
        clear();
}

bool ReadsAside::isOvertaken (double readRate) const
{
    const auto host = hostRate();
    return host > 0.0 && readRate > 0.0 && readRate != host;
}

std::vector<std::unique_ptr<LibraryReader>> ReadsAside::readOtherRates (const LibraryReader& first, const juce::String& regions, const std::function<bool()>& shouldStop, const std::function<void (LibraryReader::Step)>& watch) const
{
    std::vector<std::unique_ptr<LibraryReader>> others;
    for (const auto rate : first.getRates())
    {
        // Once the host gives a rate only that one is worth reading, and first is handed over
        // at once when it is first's own.
        const auto wanted = static_cast<double> (rate);
        const auto isUnwanted = [this, wanted]
        {
            const auto host = hostRate();
            return host > 0.0 && host != wanted;
        };
        if (wanted == first.getSampleRate() || isUnwanted())
            continue;
        // What these reads meet is carried as met by a read the host did not ask for: the host
        // may never play at the rate, and a read at the rate it does play at meets it then.
        auto reader = std::make_unique<LibraryReader> (first.getPath(), wanted, regions, budget, [this] (LoadReport report)
                                                       {
                                                           report.isUnasked = true;
                                                           carry (std::move (report)); });
        reader->setSavedDigest (first.getSavedDigest());
        const auto stop = [&shouldStop, isUnwanted]
        { return shouldStop() || isUnwanted(); };
        if (!reader->read (stop, watch))
        {
            if (shouldStop())
                break;
            continue;
        }
        if (reader->isReady())
            others.push_back (std::move (reader));
    }
    return others;
}

void ReadsAside::keepLookAheadOf (LibraryReader& library, bool keep)
{
    // Kept only until the reads it serves are done: by then they have taken the audio it decoded
    // and the tables it read.
    auto taken = library.takeLookAhead();
    keptLookAhead = keep ? std::move (taken) : nullptr;
    lookAheadPath = keptLookAhead != nullptr ? library.getPath() : juce::String();
}

void ReadsAside::letGoOfLookAhead()
{
    keptLookAhead.reset();
    lookAheadPath.clear();
}

void ReadsAside::clear()
{
    {
        const std::lock_guard<std::mutex> locked (lock);
        summary.reset();
    }
    read.reset();
    atOtherRates.clear();
}
} // namespace sonaplex::audio
