#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

    /**
        Every statement on this connection asks check now and then while it runs (every few
        thousand steps of SQLite's machine, so a query over millions of rows asks within a few
        milliseconds) and stops with a failure once it returns true. Set it after open; it must
        outlive the statements. An empty check asks nothing.
    */
    void interruptWhen (std::function<bool()> check);

    /** Whether a statement stopped because the check asked it to. */
    bool wasInterrupted() const noexcept { return interrupted; }

    /** Closes the connection (no-op when none is open). */
    void close() noexcept;

    /** True while a connection is open. */
    bool isOpen() const noexcept { return db != nullptr; }

    /** The raw handle for statements; null when closed. */
    sqlite3* getHandle() const noexcept { return db; }

    /** What made the last open fail. */
    const juce::String& getLastError() const noexcept { return lastError; }

private:
    static int progress (void* self);

    sqlite3* db = nullptr;
    juce::String lastError;
    std::function<bool()> interruptCheck;
    bool interrupted = false;

    ReadOnlyDatabase (const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator= (const ReadOnlyDatabase&) = delete;
};
} // namespace sonaplex::audio
