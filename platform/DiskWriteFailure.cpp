/*
 * Turns an errno value and the folder being written into words for the user. Both public functions
 * take the same pair of clauses from wordsFor and differ only in how they join them: two
 * capitalised sentences, or one clause with a semicolon. Nothing is kept between calls.
 */
#include "DiskWriteFailure.h"

#include <cerrno>
#include <cstring>

namespace sonaplex::platform
{
namespace
{
    struct Words
    {
        juce::String state, mend;
    };

    // The disk's state and what mends it, each starting in lower case, with no full stop.
    Words wordsFor (int errorCode, const juce::File& folder)
    {
        const auto where = folder.getFullPathName().quoted();
        // Read as UTF-8 because strerror's text may follow the locale and hold more than ASCII.
        const auto told = juce::String (juce::CharPointer_UTF8 (std::strerror (errorCode)));

        switch (errorCode)
        {
            case ENOSPC:
                return {"the disk holding " + where + " is full", "free some space on it"};
            case EDQUOT:
                return {"your disk quota on the disk holding " + where + " is used up", "free some space on it or ask for a larger quota"};
            case EROFS:
                return {"the disk holding " + where + " is read-only", "mount it for writing again"};
            case EACCES:
            case EPERM:
                return {"you have no permission to write into " + where, "give your user write permission on it"};
            case EIO:
                return {"the disk holding " + where + " is failing (an input/output error)", "check the disk and its connection"};
            case ENOENT:
            case ENOTDIR:
                return {where + " is no longer there", "make the folder again (or reconnect its disk)"};
            case ETIMEDOUT:
            case ENOTCONN:
            case EHOSTDOWN:
            case EHOSTUNREACH:
                return {"the disk holding " + where + " does not answer (" + told + ")", "reconnect it"};
            // An errno value with no case of its own still tells something: the system's text goes
            // into the message.
            default:
                return {"writing into " + where + " failed (" + told + ")", "check the disk"};
        }
    }

    // Changes the first character only, so paths and system text further on keep their case. A
    // clause that opens with a quoted path (ENOENT) starts with the quote mark and stays as it is.
    juce::String startingInCapitals (const juce::String& text)
    {
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }
} // namespace

juce::String describeDiskWriteFailure (int errorCode, const juce::File& folder)
{
    const auto words = wordsFor (errorCode, folder);
    return startingInCapitals (words.state) + ". " + startingInCapitals (words.mend) + ", then try again.";
}

juce::String describeDiskWriteFailureBriefly (int errorCode, const juce::File& folder)
{
    const auto words = wordsFor (errorCode, folder);
    return words.state + "; " + words.mend;
}
} // namespace sonaplex::platform
