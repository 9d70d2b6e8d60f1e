#include "LibrarySoundList.h"

#include "DatabaseQuery.h"
#include "FileIdentity.h"
#include "SoundPoint.h"

#include <vesk_core/messaging/OutlivingStore.h>

#include <mutex>
#include <string>
#include <utility>

namespace sonaplex::audio
{
namespace
{
    // A few libraries' lists, the latest looked at: a failure's stamp and the check of a chosen
    // sounds folder look at one library many times over.
    constexpr size_t maxKeptLists = 8;

    struct KeptLists
    {
        std::mutex lock;
        std::vector<std::pair<std::string, std::shared_ptr<const std::vector<LibrarySoundList::Sound>>>> lists; // newest last

        void letGo()
        {
            const std::lock_guard<std::mutex> held (lock);
            lists.clear();
        }
    };

    KeptLists& keptLists()
    {
        return vesk::outlivingStore<KeptLists>();
    }

    std::shared_ptr<const std::vector<LibrarySoundList::Sound>> read (const juce::String& path)
    {
        ReadOnlyDatabase database;
        if (!database.open (path))
            return nullptr;
        DatabaseQuery query (database, "SELECT filename, fileURL, hashcode FROM hashcodeTOfilename WHERE hashcodeInt != ?1 ORDER BY rowid");
        if (!query.isPrepared())
            return nullptr;
        query.bindInt64 (1, kSilenceId);
        auto sounds = std::make_shared<std::vector<LibrarySoundList::Sound>>();
        while (query.next())
            sounds->push_back ({query.getText (0), query.getText (1), query.getText (2)});
        if (query.hasFailed())
            return nullptr;
        return sounds;
    }
} // namespace

LibrarySoundList LibrarySoundList::of (const juce::String& databasePath)
{
    LibrarySoundList list;
    const auto identity = FileIdentity::identityOf (databasePath);
    if (identity.empty())
        return list;
    const auto key = databasePath.toStdString() + '\n' + identity;
    auto& kept = keptLists();
    {
        const std::lock_guard<std::mutex> held (kept.lock);
        for (const auto& [keptKey, sounds] : kept.lists)
            if (keptKey == key)
            {
                list.sounds = sounds;
                return list;
            }
    }
    list.sounds = read (databasePath);
    // Kept only when the file stayed as it was looked at while it was read.
    if (list.sounds != nullptr && FileIdentity::identityOf (databasePath) == identity)
    {
        const std::lock_guard<std::mutex> held (kept.lock);
        kept.lists.emplace_back (key, list.sounds);
        if (kept.lists.size() > maxKeptLists)
            kept.lists.erase (kept.lists.begin());
    }
    return list;
}

const std::vector<LibrarySoundList::Sound>& LibrarySoundList::getSounds() const noexcept
{
    // Never destroyed, as the stores above are not.
    static const auto* const none = new std::vector<Sound>();
    return sounds != nullptr ? *sounds : *none;
}
} // namespace sonaplex::audio
