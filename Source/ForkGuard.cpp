// Linked into the plug-in's VST3 and LV2 modules only, with the linker's --wrap=fork: every call
// of fork() in the module (JUCE's ChildProcess among them) comes here, and a thread without a
// ChildProcessPermit is refused as if the system had no room for a process. JUCE's desktop then
// goes without the settings it would have asked gsettings and dconf for (no dark mode, the scale
// from the screen's dots per inch), and the host gets no child it never asked for.

#include "platform/ChildProcessPermit.h"

#include <cerrno>
#include <sys/types.h>

extern "C" pid_t __real_fork();

extern "C" pid_t __wrap_fork()
{
    if (!sonaplex::platform::ChildProcessPermit::isGranted())
    {
        errno = EAGAIN;
        return -1;
    }

    return __real_fork();
}
