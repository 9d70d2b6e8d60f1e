/*
 * Keeps records in arrival order behind one lock. Readers get copies, so a record is later removed
 * by value, not by position.
 */
#include "ErrorQueueBase.h"

#include <algorithm>

namespace vesk
{
void ErrorQueueBase::addRecord (const ErrorRecord& record)
{
    const juce::ScopedLock sl (lock);
    records.push_back (record);
}

bool ErrorQueueBase::addRecordIfFewerThan (const ErrorRecord& record, int maxRecords)
{
    const juce::ScopedLock sl (lock);

    // With a limit of 5, a record arriving at size 4 is added and the next is refused; a limit of
    // 0 refuses everything.
    if ((int) records.size() >= maxRecords)
        return false;

    records.push_back (record);
    return true;
}

ErrorRecord ErrorQueueBase::getFirstRecord() const
{
    const juce::ScopedLock sl (lock);
    return records.empty() ? ErrorRecord::getEmptyRecord() : records.front();
}

void ErrorQueueBase::removeRecord (const ErrorRecord& record)
{
    const juce::ScopedLock sl (lock);
    // The match uses ErrorRecord's ==, so a copy from getFirstRecord finds its original even if
    // other records were added meanwhile.
    const auto found = std::find (records.begin(), records.end(), record);

    if (found != records.end())
        records.erase (found);
}

int ErrorQueueBase::getNumRecords() const
{
    const juce::ScopedLock sl (lock);
    return (int) records.size();
}

void ErrorQueueBase::clearRecords()
{
    const juce::ScopedLock sl (lock);
    records.clear();
}
} // namespace vesk
