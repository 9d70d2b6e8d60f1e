/*
 * Formats a record as text, compares records by content, and hands them to their queue or to the
 * error log. Removal from a queue relies on the == defined here, so a copy can remove the queued
 * original.
 */
#include "ErrorRecord.h"

#include <vesk_core/utils/ErrorLogWriter.h>
#include <vesk_core/utils/ErrorQueueBase.h>

namespace vesk
{
juce::String ErrorRecord::getSeverityName (int severity)
{
    switch (severity)
    {
        case ErrorSeverity::none:
            return "INVALID";
        case ErrorSeverity::info:
            return "INFO";
        case ErrorSeverity::error:
            return "ERROR";
        case ErrorSeverity::serious:
            return "SERIOUS";
        default:
            return {};
    }
}

const ErrorRecord& ErrorRecord::getEmptyRecord()
{
    // Never destroyed: a thread may still read it while the process's statics go.
    static const ErrorRecord* const empty = new ErrorRecord();
    return *empty;
}

juce::String ErrorRecord::getSeverityName() const
{
    return getSeverityName (severity);
}

juce::String ErrorRecord::toReportText() const
{
    // Title and line are left out too when there is no file. Otherwise "ERROR", "a.cpp", "12" and
    // "Failed" give "ERROR [a.cpp/12] Failed".
    if (file.isEmpty())
        return message;

    return title + " [" + file + "/" + line + "] " + message;
}

void ErrorRecord::clear() noexcept
{
    // The texts and the queue pointer stay, so a cleared record can still differ from
    // getEmptyRecord() under ==.
    severity = ErrorSeverity::none;
}

bool ErrorRecord::isEmpty() const noexcept
{
    return severity == ErrorSeverity::none;
}

void ErrorRecord::removeFromQueue() const
{
    // The record does not own its queue, which must still exist here.
    if (queue != nullptr)
        queue->removeRecord (*this);
}

void ErrorRecord::writeToErrorLog() const
{
    ErrorLogWriter::write (*this);
}

bool operator== (const ErrorRecord& a, const ErrorRecord& b)
{
    return a.severity == b.severity && a.message == b.message && a.line == b.line && a.file == b.file
           && a.title == b.title;
}

bool operator!= (const ErrorRecord& a, const ErrorRecord& b)
{
    return !(a == b);
}
} // namespace vesk
