// The test host forks nothing itself: linked with the linker's --wrap=fork, every fork() of the
// host's own code and of its JUCE (whose desktop asks gsettings for its settings when a window
// opens) is refused here. A process that a trace of the host finds made is then the plug-in's,
// which has a JUCE of its own that this does not reach (tests/plugin/NoChildProcess.sh).

#include <cerrno>
#include <sys/types.h>

extern "C" pid_t __wrap_fork()
{
    errno = EAGAIN;
    return -1;
}
