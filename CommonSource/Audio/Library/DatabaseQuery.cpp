#include "DatabaseQuery.h"

#include <limits>

#include <sqlite3.h>

namespace sonaplex::audio
{
DatabaseQuery::DatabaseQuery (const ReadOnlyDatabase& database, const char* sql)
    : db (database.getHandle())
{
    if (db == nullptr)
    {
        failed = true;
        error = "no open database";
        return;
    }
    if (sqlite3_prepare_v2 (db, sql, -1, &handle, nullptr) != SQLITE_OK || handle == nullptr)
    {
        fail();
        sqlite3_finalize (handle);
        handle = nullptr;
    }
}

DatabaseQuery::~DatabaseQuery()
{
    sqlite3_finalize (handle);
}

bool DatabaseQuery::fail()
{
    failed = true;
    error = juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (db)));
    return false;
}

bool DatabaseQuery::bindInt64 (int index, int64_t value)
{
    if (handle == nullptr)
        return false;
    return sqlite3_bind_int64 (handle, index, static_cast<sqlite3_int64> (value)) == SQLITE_OK || fail();
}

bool DatabaseQuery::bindText (int index, const juce::String& text)
{
    if (handle == nullptr)
        return false;
    const auto utf8 = text.toUTF8();
    const auto bytes = static_cast<int> (utf8.sizeInBytes() - 1);
    return sqlite3_bind_text (handle, index, utf8.getAddress(), bytes, SQLITE_TRANSIENT) == SQLITE_OK || fail();
}

bool DatabaseQuery::next()
{
    if (handle == nullptr || failed)
        return false;
    const auto rc = sqlite3_step (handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

void DatabaseQuery::reset()
{
    if (handle == nullptr)
        return;
    sqlite3_reset (handle);
    sqlite3_clear_bindings (handle);
    failed = false;
    error.clear();
}

int DatabaseQuery::getType (int column) const noexcept
{
    return handle != nullptr ? sqlite3_column_type (handle, column) : SQLITE_NULL;
}

bool DatabaseQuery::isNull (int column) const noexcept
{
    return getType (column) == SQLITE_NULL;
}

int64_t DatabaseQuery::getInt64 (int column) const noexcept
{
    return handle != nullptr ? static_cast<int64_t> (sqlite3_column_int64 (handle, column)) : 0;
}

bool DatabaseQuery::readInt32 (int column, int32_t& out) const noexcept
{
    if (isNull (column))
        return false;
    const auto value = getInt64 (column);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t> (value);
    return true;
}

double DatabaseQuery::getDouble (int column) const noexcept
{
    return handle != nullptr ? sqlite3_column_double (handle, column) : 0.0;
}

juce::String DatabaseQuery::getText (int column) const
{
    if (handle == nullptr)
        return {};
    const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (handle, column));
    const auto bytes = sqlite3_column_bytes (handle, column);
    if (text == nullptr || bytes <= 0)
        return {};
    return juce::String::fromUTF8 (text, bytes);
}
} // namespace sonaplex::audio
