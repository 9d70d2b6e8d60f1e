#include "SortedBlockRows.h"

#include "RowText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace corpusmaker
{
namespace
{
    // The columns of every block table and of the sorted tables.
    constexpr int kBlockColumns = 10;

    // Rows one insert statement writes at once (well inside SQLite's limit of bound values).
    constexpr size_t kRowsPerInsert = 64;

    // One block row as the analysis writes it: whole numbers, reals, x as its text (its key beside it)
    // and w as text, both kept in the arena. Kept small: every megabyte held costs page faults.
    struct BlockRow
    {
        int64_t id;
        int64_t name;
        double xKey;
        double y;
        double z;
        double p;
        double r;
        int64_t q;
        int64_t s;
        uint32_t xOffset;
        uint32_t xLength;
        uint32_t wOffset;
        uint32_t wLength;

        double key (int column) const noexcept { return column == 0 ? xKey : (column == 1 ? y : z); }
    };

    // Anonymous memory in 2 MB pages where the system allows them; unmapped on destruction.
    class RowMemory
    {
    public:
        explicit RowMemory (size_t bytes)
            : size (roundUp (std::max<size_t> (bytes, 1)))
        {
            void* mapped = ::mmap (nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped == MAP_FAILED)
                return;
            base = static_cast<char*> (mapped);
            aligned = reinterpret_cast<char*> (roundUp (reinterpret_cast<uintptr_t> (base)));
#ifdef MADV_HUGEPAGE
            ::madvise (aligned, size, MADV_HUGEPAGE);
#endif
        }

        ~RowMemory()
        {
            if (base != nullptr)
                ::munmap (base, size + kLargePage);
        }

        bool isValid() const noexcept
        {
            return base != nullptr;
        }
        char* data() const noexcept
        {
            return aligned;
        }

    private:
        static constexpr size_t kLargePage = size_t{2} << 20;
        static size_t roundUp (size_t value)
        {
            return (value + kLargePage - 1) & ~(kLargePage - 1);
        }

        size_t size;
        char* base = nullptr;
        char* aligned = nullptr;

        RowMemory (const RowMemory&) = delete;
        RowMemory& operator= (const RowMemory&) = delete;
    };

    // Where a held row's values are: column c of it runs from its start (c == 0) or the end of
    // column c - 1 to ends[c], in text.
    struct HeldRowText
    {
        const char* text;
        const uint32_t* ends;
        uint32_t start;

        std::pair<const char*, int> column (int c) const noexcept
        {
            const auto from = c == 0 ? start : ends[c - 1];
            return {text + from, static_cast<int> (ends[c] - from)};
        }
    };

    bool stopRequested (const std::function<bool()>& stop)
    {
        return stop != nullptr && stop();
    }

    SqliteStatus statusOf (sqlite3* db)
    {
        return {sqlite3_extended_errcode (db), juce::String (juce::CharPointer_UTF8 (sqlite3_errmsg (db)))};
    }

    const SqliteStatus interruptedStatus{SQLITE_INTERRUPT, "interrupted"};
} // namespace

struct SortedBlockRows::Store
{
    std::unique_ptr<RowMemory> memory;
    BlockRow* rows = nullptr;
    size_t count = 0;
    char* arena = nullptr; // text of rows read from block tables
    size_t arenaSize = 0;
    HeldRowText* heldText = nullptr; // text of held rows, by row
    bool held = false;
    size_t silence = 0;
    std::vector<uint32_t> orders[3];
};

SortedBlockRows::SortedBlockRows()
    : store (std::make_unique<Store>())
{
}

SortedBlockRows::~SortedBlockRows() = default;

juce::String SortedBlockRows::createTableSql (const juce::String& name)
{
    // The text a CREATE TABLE ... AS SELECT from the merged table gives, so that the schema reads the same.
    return "CREATE TABLE " + name + "(\n  ID INT,\n  name INT,\n  x REAL,\n  y REAL,\n  z REAL,\n  w TEXT,\n  p REAL,\n  q INT,\n  r REAL,\n  s INT\n)";
}

size_t SortedBlockRows::size() const noexcept
{
    return store->count;
}

bool SortedBlockRows::takeHeldFile (const SqliteConnection::HeldBlockRows& file, size_t firstRow)
{
    auto& s = *store;
    for (size_t i = 0; i < file.count; ++i)
    {
        const HeldRowText text{file.text, file.textEnds + i * SqliteConnection::HeldBlockRows::textColumns, i == 0 ? 0 : file.textEnds[i * SqliteConnection::HeldBlockRows::textColumns - 1]};
        BlockRow row{};
        row.id = file.blockStarts[i];
        row.name = file.fileId;
        if (file.keys != nullptr)
        {
            row.xKey = file.keys[3 * i];
            row.y = file.keys[3 * i + 1];
            row.z = file.keys[3 * i + 2];
        }
        else
        {
            const auto decimal = [&] (int c, double& value)
            {
                const auto [from, length] = text.column (c);
                return readPlainDecimal (from, length, value);
            };
            const auto whole = [&] (int c)
            {
                const auto [from, length] = text.column (c);
                return isPlainWholeNumber (from, length);
            };
            double unused = 0.0;
            if (!(decimal (0, row.xKey) && decimal (1, row.y) && decimal (2, row.z) && decimal (4, unused) && whole (5) && decimal (6, unused) && whole (7)))
                return false;
        }
        // q and s are plain whole numbers (checked with the keys): as integers they are
        // stored exactly as their INT columns store the text, without reading it per table.
        const auto wholeValue = [&] (int c)
        {
            const auto [from, length] = text.column (c);
            const auto negative = from[0] == '-';
            int64_t value = 0;
            for (auto digit = from + (negative ? 1 : 0); digit < from + length; ++digit)
                value = value * 10 + (*digit - '0');
            return negative ? -value : value;
        };
        row.q = wholeValue (5);
        row.s = wholeValue (7);
        s.heldText[firstRow + i] = text;
        s.rows[firstRow + i] = row;
    }
    return true;
}

SqliteStatus SortedBlockRows::gather (sqlite3* db, const std::vector<juce::String>& blockTables, const std::vector<SqliteConnection::HeldBlockRows>* held, size_t budgetBytes, int threads, const std::function<bool()>& stop)
{
    auto& s = *store;
    // Counted first, so that the rows are held in blocks allocated once: growing them costs page faults.
    size_t expected = 1;
    if (held != nullptr)
        for (const auto& file : *held)
            expected += file.count;
    for (const auto& name : blockTables)
    {
        SqliteStatement count (db, "SELECT count(*) FROM working." + SqliteConnection::quoteIdentifier (name) + ";");
        if (!(count.getStatus().isOk() && count.step() && count.hasRow()))
            return count.getStatus().isOk() ? SqliteStatus{SQLITE_ERROR, "cannot count the rows of " + name} : count.getStatus();
        expected += static_cast<size_t> (count.columnInt64 (0));
    }
    // Held rows keep their text where it is; the caller bounds their memory.
    const size_t textBytesPerRow = held != nullptr ? sizeof (HeldRowText) : 64;
    if (held == nullptr && expected * (sizeof (BlockRow) + textBytesPerRow) > budgetBytes)
        return {kSortInSql, {}};

    // One mapping for the rows and their text, in large pages where the system gives them: every
    // page touched for the first time costs a fault, and this memory is all new.
    s.memory = std::make_unique<RowMemory> (expected * (sizeof (BlockRow) + textBytesPerRow));
    if (!s.memory->isValid())
        return held != nullptr ? SqliteStatus{SQLITE_NOMEM, "out of memory"} : SqliteStatus{kSortInSql, {}};
    s.rows = reinterpret_cast<BlockRow*> (s.memory->data());
    s.heldText = reinterpret_cast<HeldRowText*> (s.memory->data() + expected * sizeof (BlockRow));
    s.arena = s.memory->data() + expected * sizeof (BlockRow);
    s.held = held != nullptr;
    s.count = 0;
    s.arenaSize = 0;
    const auto addText = [&] (const unsigned char* text, int length, uint32_t& offset, uint32_t& size)
    {
        offset = static_cast<uint32_t> (s.arenaSize);
        size = static_cast<uint32_t> (length);
        std::memcpy (s.arena + s.arenaSize, text, static_cast<size_t> (length));
        s.arenaSize += static_cast<size_t> (length);
    };

    // Each block table read once, in the order the merged table took them. x is a number when its
    // text reads as one in full, as a REAL column would store it; a row of any other kind of value
    // is left to SQLite's own merge and sort.
    for (const auto& name : blockTables)
    {
        SqliteStatement read (db, "WITH b(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9) AS (SELECT * FROM working." + SqliteConnection::quoteIdentifier (name) + ") " + "SELECT c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c2 = CAST(c2 AS NUMERIC), CAST(c2 AS REAL) FROM b;");
        if (!read.getStatus().isOk())
            return read.getStatus();

        auto* statement = read.getHandle();
        while (read.step() && read.hasRow())
        {
            if ((s.count & 1023) == 1023 && stopRequested (stop))
                return interruptedStatus;

            static constexpr int expectedTypes[] = {SQLITE_INTEGER, SQLITE_INTEGER, SQLITE_TEXT, SQLITE_FLOAT, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_FLOAT, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_INTEGER};
            for (int c = 0; c < kBlockColumns; ++c)
                if (sqlite3_column_type (statement, c) != expectedTypes[c])
                    return {kSortInSql, {}};
            if (sqlite3_column_int (statement, kBlockColumns) != 1 || s.count >= expected - 1
                || s.arenaSize + static_cast<size_t> (sqlite3_column_bytes (statement, 2) + sqlite3_column_bytes (statement, 5)) > expected * textBytesPerRow)
                return {kSortInSql, {}};

            BlockRow row{};
            row.id = sqlite3_column_int64 (statement, 0);
            row.name = sqlite3_column_int64 (statement, 1);
            row.xKey = sqlite3_column_double (statement, kBlockColumns + 1);
            row.y = sqlite3_column_double (statement, 3);
            row.z = sqlite3_column_double (statement, 4);
            row.p = sqlite3_column_double (statement, 6);
            row.q = sqlite3_column_int64 (statement, 7);
            row.r = sqlite3_column_double (statement, 8);
            row.s = sqlite3_column_int64 (statement, 9);
            addText (sqlite3_column_text (statement, 2), sqlite3_column_bytes (statement, 2), row.xOffset, row.xLength);
            addText (sqlite3_column_text (statement, 5), sqlite3_column_bytes (statement, 5), row.wOffset, row.wLength);
            s.rows[s.count++] = row;
        }
        if (!read.getStatus().isOk())
            return read.getStatus();
    }

    // Held rows in the order their tables would have been merged: their values stay text, bound
    // as such, so each column converts them exactly as it converted the block tables' values.
    // Each file's rows have their place known beforehand, so files are taken on several threads.
    if (held != nullptr)
    {
        std::vector<size_t> firstRow;
        for (const auto& file : *held)
        {
            firstRow.push_back (s.count);
            s.count += file.count;
        }

        std::atomic<size_t> nextFile{0};
        std::atomic<bool> unusable{false}, stopped{false};
        const auto takeFiles = [&]
        {
            for (auto f = nextFile++; f < held->size() && !unusable && !stopped; f = nextFile++)
            {
                if (stopRequested (stop))
                {
                    stopped = true;
                    return;
                }
                if (!takeHeldFile ((*held)[f], firstRow[f]))
                    unusable = true;
            }
        };
        std::vector<std::thread> helpers;
        try
        {
            for (int t = 1; t < std::min<int> (threads, static_cast<int> (held->size())); ++t)
                helpers.emplace_back (takeFiles);
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the rest is taken here.
        }
        takeFiles();
        for (auto& helper : helpers)
            helper.join();
        if (stopped)
            return interruptedStatus;
        if (unusable)
            return {kSortInSql, {}};
    }

    // The silence entry comes last, as it always has; its x, y and z are 0 as REAL columns hold it.
    s.silence = s.count;
    s.rows[s.count++] = {0, 1111111, 0.0, 0.0, 0.0, 0.0, 0.0, -1, 0, 0, 0, 0, 0};
    return {};
}

void SortedBlockRows::sort (int threads)
{
    auto& s = *store;
    const auto* rows = s.rows;
    const auto count = s.count;

    // Each order is sorted in parts side by side and the parts merged, left before right: a stable
    // sort, so equal keys keep the merged table's order, as SQLite's sort does, on any thread count.
    const auto parts = static_cast<size_t> (std::clamp (threads / 3, 1, 8));
    std::vector<std::pair<int, size_t>> tasks;
    for (int k = 0; k < 3; ++k)
    {
        s.orders[k].resize (count);
        for (uint32_t i = 0; i < count; ++i)
            s.orders[k][i] = i;
        for (size_t part = 0; part < parts; ++part)
            tasks.push_back ({k, part});
    }
    const auto bounds = [&] (size_t part)
    {
        return std::pair<size_t, size_t> (count * part / parts, count * (part + 1) / parts);
    };
    const auto sortTask = [&] (size_t task)
    {
        const auto [k, part] = tasks[task];
        const auto [from, to] = bounds (part);
        auto& order = s.orders[k];
        std::stable_sort (order.begin() + static_cast<std::ptrdiff_t> (from), order.begin() + static_cast<std::ptrdiff_t> (to), [rows, k = k] (uint32_t a, uint32_t b)
                          { return rows[a].key (k) < rows[b].key (k); });
    };
    const auto mergeOrder = [&] (int k)
    {
        auto& order = s.orders[k];
        for (size_t width = 1; width < parts; width *= 2)
        {
            for (size_t left = 0; left + width < parts; left += 2 * width)
            {
                const auto from = bounds (left).first;
                const auto middle = bounds (left + width).first;
                const auto to = bounds (std::min (parts, left + 2 * width) - 1).second;
                std::inplace_merge (order.begin() + static_cast<std::ptrdiff_t> (from), order.begin() + static_cast<std::ptrdiff_t> (middle), order.begin() + static_cast<std::ptrdiff_t> (to), [rows, k] (uint32_t a, uint32_t b)
                                    { return rows[a].key (k) < rows[b].key (k); });
            }
        }
    };

    std::atomic<size_t> next{0};
    const auto work = [&]
    {
        for (auto task = next++; task < tasks.size(); task = next++)
            sortTask (task);
    };
    std::vector<std::thread> helpers;
    try
    {
        for (int t = 1; t < std::min<int> (threads, static_cast<int> (tasks.size())); ++t)
            helpers.emplace_back (work);
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the rest is sorted here.
    }
    work();
    for (auto& helper : helpers)
        helper.join();

    helpers.clear();
    if (parts > 1)
    {
        try
        {
            for (int k = 1; k < 3; ++k)
                helpers.emplace_back (mergeOrder, k);
        }
        catch (const std::system_error&)
        {
        }
        mergeOrder (0);
        for (auto& helper : helpers)
            helper.join();
        for (auto k = static_cast<int> (helpers.size()) + 1; k < 3; ++k)
            mergeOrder (k);
    }
}

SqliteStatus SortedBlockRows::insert (sqlite3* db, const juce::String& table, int orderIndex, size_t from, size_t to, const std::function<bool()>& stop) const
{
    const auto& s = *store;
    const auto& order = s.orders[orderIndex];

    // Many rows per statement: a statement's own cost is shared by all of them.
    const auto insertSql = [&] (size_t rowsPerStatement)
    {
        juce::String sql = "INSERT INTO " + table + " (ID, name, x, y, z, w, p, q, r, s) VALUES ";
        for (size_t r = 0; r < rowsPerStatement; ++r)
            sql << (r > 0 ? ",(?,?,?,?,?,?,?,?,?,?)" : "(?,?,?,?,?,?,?,?,?,?)");
        return sql + ";";
    };
    SqliteStatement insertMany (db, insertSql (kRowsPerInsert));
    SqliteStatement insertOne (db, insertSql (1));
    if (!insertMany.getStatus().isOk())
        return insertMany.getStatus();
    if (!insertOne.getStatus().isOk())
        return insertOne.getStatus();

    for (size_t i = from; i < to;)
    {
        if (stopRequested (stop))
            return interruptedStatus;
        auto& insert = to - i >= kRowsPerInsert ? insertMany : insertOne;
        const auto count = &insert == &insertMany ? kRowsPerInsert : size_t{1};
        auto* statement = insert.getHandle();
        for (size_t n = 0; n < count; ++n, ++i)
        {
            const auto& row = s.rows[order[i]];
            const auto at = static_cast<int> (n) * kBlockColumns;
            auto ok = sqlite3_bind_int64 (statement, at + 1, row.id) == SQLITE_OK
                      && sqlite3_bind_int64 (statement, at + 2, row.name) == SQLITE_OK;
            if (s.held && order[i] != s.silence)
            {
                // x, y, z, w, p and r as the text the analysis wrote, q and s as their integers.
                const auto& text = s.heldText[order[i]];
                for (int c = 0; c < SqliteConnection::HeldBlockRows::textColumns && ok; ++c)
                {
                    const auto [value, length] = text.column (c);
                    ok = c == 5 || c == 7 ? sqlite3_bind_int64 (statement, at + 3 + c, c == 5 ? row.q : row.s) == SQLITE_OK
                                          : sqlite3_bind_text (statement, at + 3 + c, value, length, SQLITE_STATIC) == SQLITE_OK;
                }
            }
            else
            {
                ok = ok && sqlite3_bind_double (statement, at + 4, row.y) == SQLITE_OK
                     && sqlite3_bind_double (statement, at + 5, row.z) == SQLITE_OK
                     && sqlite3_bind_double (statement, at + 7, row.p) == SQLITE_OK
                     && sqlite3_bind_int64 (statement, at + 8, row.q) == SQLITE_OK
                     && sqlite3_bind_double (statement, at + 9, row.r) == SQLITE_OK
                     && sqlite3_bind_int64 (statement, at + 10, row.s) == SQLITE_OK;
                if (order[i] == s.silence)
                {
                    // Written as the literals it always was: whole-number zeros and an empty w.
                    ok = ok && sqlite3_bind_int64 (statement, at + 3, 0) == SQLITE_OK && sqlite3_bind_int64 (statement, at + 4, 0) == SQLITE_OK
                         && sqlite3_bind_int64 (statement, at + 5, 0) == SQLITE_OK && sqlite3_bind_text (statement, at + 6, "", 0, SQLITE_STATIC) == SQLITE_OK
                         && sqlite3_bind_int64 (statement, at + 7, 0) == SQLITE_OK && sqlite3_bind_int64 (statement, at + 9, 0) == SQLITE_OK;
                }
                else
                {
                    // x goes in as its text, so that the column converts it as it always has.
                    ok = ok && sqlite3_bind_text (statement, at + 3, s.arena + row.xOffset, static_cast<int> (row.xLength), SQLITE_STATIC) == SQLITE_OK
                         && sqlite3_bind_text (statement, at + 6, s.arena + row.wOffset, static_cast<int> (row.wLength), SQLITE_STATIC) == SQLITE_OK;
                }
            }
            if (!ok)
                return statusOf (db);
        }
        if (!(insert.step() && insert.reset()))
            return insert.getStatus();
    }
    return {};
}
} // namespace corpusmaker
