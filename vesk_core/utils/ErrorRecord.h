#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
class ErrorQueueBase;

/** Severities of error records; callers report info, error or serious only. */
namespace ErrorSeverity
{
    constexpr int none = -1;
    constexpr int info = 0;
    constexpr int error = 2;
    constexpr int serious = 4;
} // namespace ErrorSeverity

/** One reported problem or notice: a plain value, copied freely. */
struct ErrorRecord
{
    /** The title for a severity: "INFO", "ERROR", "SERIOUS", "INVALID" (-1), else empty. */
    static juce::String getSeverityName (int severity);

    /** The shared empty record (severity -1, no texts, no queue). */
    static const ErrorRecord& getEmptyRecord();

    /** The title for this record's severity. */
    juce::String getSeverityName() const;

    /** "TITLE [file/line] message", or the message alone when there is no file. */
    juce::String toReportText() const;

    /** Marks the record as empty (severity -1). */
    void clear() noexcept;

    /** Whether the record is empty (severity -1). */
    bool isEmpty() const noexcept;

    /** Removes an equal record from the queue this one names, if any. */
    void removeFromQueue() const;

    /** Queues the record's line for the error log, within its rate limit (ErrorLogWriter::write);
        it reaches the file when that exists. Returns at once. */
    void writeToErrorLog() const;

    juce::String message;
    juce::String title;
    juce::String line;
    juce::String file;
    int severity = ErrorSeverity::none;
    ErrorQueueBase* queue = nullptr;
};

/** Records are equal when severity, message, line, file and title are; the queue is ignored. */
bool operator== (const ErrorRecord& a, const ErrorRecord& b);

/** The negation of ==. */
bool operator!= (const ErrorRecord& a, const ErrorRecord& b);
} // namespace vesk
