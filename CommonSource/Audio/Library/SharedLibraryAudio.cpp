/*
 * Lets loaders of the same files share one decoded copy. A loader builds a key with keyOf and
 * calls acquire, which returns a live copy, makes the caller the decoder or reports a stop. A
 * decoder must then call publish or abandon, or others asking for that key keep waiting. Entries
 * hold weak pointers under one mutex, and underIds adapts a shared copy to another database's ids.
 */
#include "SharedLibraryAudio.h"

#include <vesk_core/messaging/OutlivingStore.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace sonaplex::audio
{
SharedLibraryAudio& SharedLibraryAudio::getInstance()
{
    return vesk::outlivingStore<SharedLibraryAudio>();
}

juce::String SharedLibraryAudio::keyOf (const std::map<int, juce::String>& idToPath)
{
    // Built in one growing buffer: appending to a juce::String copies it whole each time, which
    // for thousands of sounds costs more than the load itself.
    std::vector<juce::String> paths;
    paths.reserve (idToPath.size());
    for (const auto& entry : idToPath)
        paths.push_back (entry.second);
    // The map is ordered by id, so without sorting the same files under other ids would give
    // another key.
    std::sort (paths.begin(), paths.end());
    juce::MemoryOutputStream key;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        key << path << '\t' << file.getSize() << '\t' << file.getLastModificationTime().toMilliseconds() << '\n';
    }
    return key.toUTF8();
}

std::shared_ptr<const DecodedLibrary> DecodedLibrary::underIds (const std::shared_ptr<const DecodedLibrary>& copy, const std::map<int, juce::String>& idToPath)
{
    if (copy == nullptr || copy->files == idToPath)
        return copy;
    // Goes back to the copy that was really decoded, so relabelling a relabelled copy does not
    // build a chain.
    const auto& decoded = copy->samplesOf != nullptr ? copy->samplesOf : copy;
    std::map<juce::String, int> decodedIdOf;
    for (const auto& [id, path] : decoded->files)
        decodedIdOf[path] = id;
    std::map<int, int> newIdOf;
    for (const auto& [id, path] : idToPath)
    {
        // With 1:a, 2:b decoded and 7:b, 9:a wanted, this maps 1 to 9 and 2 to 7. Paths that were
        // not decoded get no mapping.
        if (const auto found = decodedIdOf.find (path); found != decodedIdOf.end())
            newIdOf[found->second] = id;
    }
    auto relabelled = std::make_shared<DecodedLibrary>();
    relabelled->sounds.showUnderOtherIds (decoded->sounds, newIdOf);
    relabelled->bytes = decoded->bytes;
    relabelled->files = idToPath;
    // Keeps the decoded copy alive for as long as this one is in use.
    relabelled->samplesOf = decoded;
    return relabelled;
}

SharedLibraryAudio::Claim SharedLibraryAudio::acquire (const juce::String& key, const std::function<bool()>& shouldStop)
{
    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        // Entries whose copy went and that no loader decodes are dropped as they are met.
        for (auto it = entries.begin(); it != entries.end();)
            it = !it->second.decoding && it->second.copy.expired() && it->first != key ? entries.erase (it) : std::next (it);

        // Looked up afresh each round, as the entry may have been erased while the wait released
        // the lock.
        auto& entry = entries[key];
        // Taking a strong pointer is both test and claim: the copy cannot be freed between finding
        // it and returning it.
        if (auto live = entry.copy.lock())
            return {std::move (live), false, false};
        if (!entry.decoding)
        {
            // Set under the lock, so two callers cannot both become decoder for the key.
            entry.decoding = true;
            return {nullptr, true, false};
        }
        // The timeout is needed because nothing signals the condition when shouldStop turns true.
        changed.wait_for (held, std::chrono::milliseconds (20));
        // Runs with the lock held, so shouldStop must not call back into this object.
        if (shouldStop && shouldStop())
            return {nullptr, false, true};
    }
}

void SharedLibraryAudio::publish (const juce::String& key, const std::shared_ptr<const DecodedLibrary>& copy)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        auto& entry = entries[key];
        // Only a weak pointer is stored: the publisher must hold its own until done, or the copy
        // is gone at once.
        entry.copy = copy;
        entry.decoding = false;
    }
    changed.notify_all();
}

void SharedLibraryAudio::abandon (const juce::String& key)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        entries[key].decoding = false;
    }
    changed.notify_all();
}

void SharedLibraryAudio::letGo()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        // Entries being decoded stay, so their waiters still find the decoder. Dropping the others
        // frees no audio, but a later acquire decodes those files anew.
        for (auto it = entries.begin(); it != entries.end();)
            it = it->second.decoding ? std::next (it) : entries.erase (it);
    }
    changed.notify_all();
}

int SharedLibraryAudio::getNumLiveCopies()
{
    const std::lock_guard<std::mutex> held (lock);
    int live = 0;
    for (const auto& [key, entry] : entries)
        live += entry.copy.expired() ? 0 : 1;
    return live;
}
} // namespace sonaplex::audio
