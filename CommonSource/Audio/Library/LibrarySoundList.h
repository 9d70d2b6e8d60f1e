#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace sonaplex::audio
{
/**
    The sounds one library database lists: each one's file name, the place it was stored at when
    the library was built and the digest of its bytes, in the database's order. A database is
    read once per build: a later look at the same file (by FileIdentity::identityOf) takes the
    list read then.
    Any thread; the lists are shared read-only.
*/
class LibrarySoundList
{
public:
    /** One listed sound's file. */
    struct Sound
    {
        juce::String fileName, storedLocation;
        juce::String hash; // the MD5 of its bytes as the builder wrote it (the hashcode column)
    };

    /** The list of the database at path as it is now; empty (isRead false) when it cannot be read. */
    static LibrarySoundList of (const juce::String& databasePath);

    /** Whether the database was read. */
    bool isRead() const noexcept { return sounds != nullptr; }

    /** The sounds listed (empty when none could be read). */
    const std::vector<Sound>& getSounds() const noexcept;

private:
    std::shared_ptr<const std::vector<Sound>> sounds;
};
} // namespace sonaplex::audio
