#include "DiskWriteFailure.h"

#include <cerrno>
#include <cstring>

namespace sonaplex::platform
{
juce::String describeDiskWriteFailure (int errorCode, const juce::File& folder)
{
    const auto where = folder.getFullPathName().quoted();

    switch (errorCode)
    {
        case ENOSPC:
            return "The disk holding " + where + " is full. Free some space on it, then try again.";
        case EDQUOT:
            return "Your disk quota on the disk holding " + where + " is used up. Free some space on it, then try again.";
        case EROFS:
            return "The disk holding " + where + " is read-only. Mount it for writing again (or choose a folder on another disk), then try again.";
        case EACCES:
        case EPERM:
            return "You have no permission to write into " + where + ". Give your user write permission on it, then try again.";
        case EIO:
            return "The disk holding " + where + " is failing (an input/output error). Check the disk and its connection, then try again.";
        case ENOENT:
        case ENOTDIR:
            return where + " is no longer there. Make the folder again (or reconnect its disk), then try again.";
        case ETIMEDOUT:
        case ENOTCONN:
        case EHOSTDOWN:
        case EHOSTUNREACH:
            return "The disk holding " + where + " does not answer (" + juce::String (std::strerror (errorCode)) + "). Reconnect it, then try again.";
        default:
            return "Writing into " + where + " failed: " + juce::String (std::strerror (errorCode)) + ". Check the disk, then try again.";
    }
}
} // namespace sonaplex::platform
