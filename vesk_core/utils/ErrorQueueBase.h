#pragma once

#include <vesk_core/utils/ErrorRecord.h>

#include <vector>

namespace vesk
{
/** A locked list of error records, oldest first; every operation is safe from any thread. */
class ErrorQueueBase
{
public:
    ErrorQueueBase() = default;
    virtual ~ErrorQueueBase() = default;

    /** Appends a copy of the record. */
    void addRecord (const ErrorRecord& record);

    /** Appends a copy only when fewer than maxRecords are queued (checked and added under one lock). */
    bool addRecordIfFewerThan (const ErrorRecord& record, int maxRecords);

    /** A copy of the oldest record, or an empty record (severity -1) when there is none. */
    ErrorRecord getFirstRecord() const;

    /** Removes the oldest record equal to the given one; nothing when none is equal. */
    void removeRecord (const ErrorRecord& record);

    /** The number of queued records. */
    int getNumRecords() const;

    /** Removes every record. */
    void clearRecords();

private:
    juce::CriticalSection lock;
    std::vector<ErrorRecord> records;

    JUCE_DECLARE_NON_COPYABLE (ErrorQueueBase)
};
} // namespace vesk
