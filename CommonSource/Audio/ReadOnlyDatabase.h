#pragma once

#include <juce_core/juce_core.h>

struct sqlite3;

namespace sonaplex::audio
{
/**
    One read-only SQLite connection, closed on destruction. Opening never creates a file:
    a missing or unreadable path, or a file that is not a database, fails with a message.
    Used by one thread at a time (it takes no lock of its own on each call).
*/
class ReadOnlyDatabase
{
public:
    ReadOnlyDatabase() = default;
    ~ReadOnlyDatabase();

    /** Opens the existing database at path for reading; false with getLastError() on failure. */
    bool open (const juce::String& path);

    /** Closes the connection (no-op when none is open). */
    void close() noexcept;

    /** True while a connection is open. */
    bool isOpen() const noexcept { return db != nullptr; }

    /** The raw handle for statements; null when closed. */
    sqlite3* getHandle() const noexcept { return db; }

    /** What made the last open fail. */
    const juce::String& getLastError() const noexcept { return lastError; }

private:
    sqlite3* db = nullptr;
    juce::String lastError;

    ReadOnlyDatabase (const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator= (const ReadOnlyDatabase&) = delete;
};
} // namespace sonaplex::audio
