#include "ReadOnlyDatabase.h"

#include "RegularFiles.h"

#include <dlfcn.h>
#include <sqlite3.h>

namespace sonaplex::audio
{
namespace
{
    // A few thousand of SQLite's machine steps take microseconds: the check costs nothing
    // against a query, and a query over millions of rows still ends promptly when asked.
    constexpr int progressSteps = 4096;

    /** Whether the SQLite this code calls was linked into the same module as this code (the
        plug-in's shared objects carry a private copy), rather than shared with a host. */
    bool sqliteIsThisModulesOwn()
    {
        Dl_info sqlite{}, ours{};
        return ::dladdr (reinterpret_cast<const void*> (&sqlite3_config), &sqlite) != 0
               && ::dladdr (reinterpret_cast<const void*> (&sqliteIsThisModulesOwn), &ours) != 0
               && sqlite.dli_fbase == ours.dli_fbase;
    }
} // namespace

ReadOnlyDatabase::~ReadOnlyDatabase()
{
    close();
}

bool ReadOnlyDatabase::open (const juce::String& path)
{
    close();
    lastError.clear();

    // Checked first so that the message names the real problem rather than SQLite's generic one.
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
    {
        lastError = "not an absolute database path: \"" + path + "\"";
        return false;
    }
    // Only a regular file: SQLite would block for ever reading a FIFO named like a database.
    const juce::File file (path);
    if (!RegularFiles::isRegularFile (file))
    {
        lastError = (file.exists() && !file.isDirectory() ? "not a regular file: \"" : "no database file at \"") + path + "\"";
        return false;
    }

    // Read-only, never create: a reader must leave no file behind for a wrong path. Each
    // connection stays with the thread that opened it, so SQLite's per-call locking (a lock and
    // an unlock for every column of every row read) is left out.
    // SQLite's memory statistics take one process-wide mutex around every allocation: voices and
    // their look aheads querying side by side then wait on each other. They are switched off only
    // in a SQLite of this module's own, before its first use (nothing else here opens one): a
    // SQLite shared with a host is the host's to configure, and keeps what the host set.
    static const bool configured = []
    {
        return sqliteIsThisModulesOwn() && sqlite3_config (SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    }();
    (void) configured;
    const auto rc = sqlite3_open_v2 (path.toRawUTF8(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        lastError = "cannot open \"" + path + "\": " + juce::String (juce::CharPointer_UTF8 (db != nullptr ? sqlite3_errmsg (db) : sqlite3_errstr (rc)));
        close();
        return false;
    }

    // SQLite reads the header lazily; touching the schema tells a database from any other file.
    sqlite3_stmt* probe = nullptr;
    auto probeRc = sqlite3_prepare_v2 (db, "SELECT count(*) FROM sqlite_master;", -1, &probe, nullptr);
    if (probeRc == SQLITE_OK)
        probeRc = sqlite3_step (probe);
    sqlite3_finalize (probe);
    if (probeRc != SQLITE_ROW)
    {
        lastError = "cannot read \"" + path + "\": " + juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (db)));
        close();
        return false;
    }
    return true;
}

void ReadOnlyDatabase::interruptWhen (std::function<bool()> check)
{
    interruptCheck = std::move (check);
    interrupted = false;
    if (db != nullptr)
        sqlite3_progress_handler (db, interruptCheck ? progressSteps : 0, interruptCheck ? &ReadOnlyDatabase::progress : nullptr, this);
}

int ReadOnlyDatabase::progress (void* self)
{
    auto& database = *static_cast<ReadOnlyDatabase*> (self);
    if (!database.interruptCheck || !database.interruptCheck())
        return 0;
    database.interrupted = true;
    return 1; // the statement ends with SQLITE_INTERRUPT
}

void ReadOnlyDatabase::close() noexcept
{
    if (db != nullptr)
        sqlite3_close_v2 (db);
    db = nullptr;
    interrupted = false;
}
} // namespace sonaplex::audio
