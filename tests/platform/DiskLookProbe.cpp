// A host of its own for the disk looks' module (disk_look_module), which a test cannot be to
// itself: it unloads the module while a look of the module's is stuck on a stalled disk, then
// lets the disk answer. It tells the test each step on its standard output.
//   disk_look_probe MODULE FIFO
//       loads MODULE, has it look at FIFO (stuck) and make a later look: prints "later look made";
//       shuts its GUI layer down: "shut down"; unloads it: "unloaded", then "kept" when the module
//       is still mapped for the stuck thread; opens FIFO for writing, which lets the stuck look
//       go on, and prints "released" once no thread of the looks is left.
// Exits 0 when all went as described, 1 when a step failed or did not come within the wait
// limit, 2 on wrong arguments.

#include <WaitLimit.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Descriptors that become readable as each thread of that name ends (a thread's pidfd).
std::vector<int> endingsOfThreadsNamed (const char* name)
{
    std::vector<int> endings;
    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (auto* entry = ::readdir (tasks))
        {
            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string line;
            if (entry->d_name[0] != '.' && std::getline (comm, line) && line == name)
            {
                constexpr unsigned int ofThread = O_EXCL; // PIDFD_THREAD
                const auto fd = static_cast<int> (::syscall (SYS_pidfd_open, std::atoi (entry->d_name), ofThread));
                if (fd >= 0)
                    endings.push_back (fd);
            }
        }
        ::closedir (tasks);
    }
    return endings;
}

int fail (const char* what)
{
    std::cerr << "disk_look_probe: " << what << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: disk_look_probe MODULE FIFO" << std::endl;
        return 2;
    }
    const char* const modulePath = argv[1];
    const char* const fifo = argv[2];
    constexpr auto limitMs = sonaplex::test::waitLimitMs;

    auto* module = ::dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail (::dlerror());
    using Look = bool (*) (const char*, int);
    using End = void (*)();
    const auto look = reinterpret_cast<Look> (::dlsym (module, "lookAtStalledDisk"));
    const auto end = reinterpret_cast<End> (::dlsym (module, "endGuiLayer"));
    if (look == nullptr || end == nullptr)
        return fail ("the module's entries are missing");

    if (!look (fifo, limitMs))
        return fail ("the later look was not made while the first one is stuck");
    std::cout << "later look made" << std::endl;

    end();
    std::cout << "shut down" << std::endl;

    if (::dlclose (module) != 0)
        return fail ("dlclose failed");
    std::cout << "unloaded" << std::endl;
    if (auto* still = ::dlopen (modulePath, RTLD_NOW | RTLD_NOLOAD))
    {
        ::dlclose (still);
        std::cout << "kept" << std::endl;
    }

    // The disk answers: the stuck thread goes on in the module's code, which must still be there.
    const auto threadEndings = endingsOfThreadsNamed ("disk looks");
    if (threadEndings.empty())
        return fail ("no thread of the looks is left to end");
    const auto writer = ::open (fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0)
        return fail ("the stuck look holds the FIFO no more");
    ::close (writer);
    for (const auto ending : threadEndings)
    {
        pollfd end{ending, POLLIN, 0};
        const auto ended = ::poll (&end, 1, limitMs) == 1;
        ::close (ending);
        if (!ended)
            return fail ("the stuck look's thread did not end once its disk answered");
    }
    std::cout << "released" << std::endl;
    return 0;
}
