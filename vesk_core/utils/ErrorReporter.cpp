#include "ErrorReporter.h"

#include <vesk_core/utils/ErrorRecord.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

namespace vesk
{
int reportError (int severity, const juce::String& line, const juce::String& file, const juce::String& message)
{
    auto* const buffer = SystemErrorBuffer::getInstance();

    ErrorRecord record;
    // Messages come from printf-style templates whose placeholders were never filled.
    record.message = message.replace ("%s", "");
    record.line = line;
    record.file = file;
    record.severity = severity;
    record.queue = buffer;
    record.title = ErrorRecord::getSeverityName (severity);

    if (severity == ErrorSeverity::serious)
    {
        record.title << " ERROR";
        record.message << " Please report this to " << kSupportEmailAddress
                       << ". Include a screenshot of this message and a summary of what you were doing when it "
                          "appeared.  This shouldn't happen and we need to get it fixed.";
    }

    // The bound is checked under the queue's lock, so racing reporters cannot exceed it.
    if (severity > 0 && buffer != nullptr)
        buffer->addRecordIfFewerThan (record, kMaxQueuedErrorRecords);

    record.writeToErrorLog();
    return 0;
}
} // namespace vesk
