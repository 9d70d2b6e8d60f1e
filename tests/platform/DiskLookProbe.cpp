// A host of its own for the disk looks' module (disk_look_module), which a test cannot be to
// itself: it unloads the module while looks of the module's are stuck on a stalled disk, then
// lets the disk answer. It tells the test each step on its standard output.
//   disk_look_probe MODULE FIFO
//       loads MODULE, has it look at FIFO (stuck) and make a later look: prints "later look made";
//       shuts its GUI layer down: "shut down"; unloads it: "unloaded", then "kept" when the module
//       is still mapped for the stuck thread; opens FIFO for writing, which lets the stuck look
//       go on, and prints "released" once no thread of the looks is left.
//   disk_look_probe MODULE FIFO CYCLES LOOKS
//       CYCLES times: loads MODULE, starts its GUI layer, posts LOOKS looks at FIFO one after the
//       other, each once the one before has begun or waits for a thread, shuts the GUI layer
//       down and unloads the module; prints "cycle N: B began" for each. Then "threads T of at
//       most M": the threads of the looks left, and the module's bound. Then lets the disk answer
//       and prints "released" once no thread of the looks is left.
// Exits 0 when all went as described, 1 when a step failed or did not come within the wait
// limit, 2 on wrong arguments.

#include <WaitLimit.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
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

// Lets every look stuck on the FIFO go on and waits for each of their threads to end.
int releaseTheDisk (const char* fifo, int limitMs)
{
    const auto threadEndings = endingsOfThreadsNamed ("disk looks");
    if (threadEndings.empty())
        return fail ("no thread of the looks is left to end");
    const auto writer = ::open (fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0)
        return fail ("no stuck look holds the FIFO");
    ::close (writer);
    for (const auto ending : threadEndings)
    {
        pollfd end{ending, POLLIN, 0};
        const auto ended = ::poll (&end, 1, limitMs) == 1;
        ::close (ending);
        if (!ended)
            return fail ("a stuck look's thread did not end once its disk answered");
    }
    std::cout << "released" << std::endl;
    return 0;
}

// The module loaded and unloaded again and again, as a host makes and deletes its only instance,
// with looks stuck in each round.
int cycle (const char* modulePath, const char* fifo, int cycles, int looksPerCycle, int limitMs)
{
    for (int round = 1; round <= cycles; ++round)
    {
        auto* module = ::dlopen (modulePath, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return fail (::dlerror());
        using Start = void (*)();
        using Post = int (*) (const char*, int);
        using Count = int (*)();
        const auto start = reinterpret_cast<Start> (::dlsym (module, "startGuiLayer"));
        const auto post = reinterpret_cast<Post> (::dlsym (module, "postStuckLook"));
        const auto end = reinterpret_cast<Start> (::dlsym (module, "endGuiLayer"));
        const auto bound = reinterpret_cast<Count> (::dlsym (module, "getMaxLeftBehind"));
        if (start == nullptr || post == nullptr || end == nullptr || bound == nullptr)
            return fail ("the module's entries are missing");

        start();
        int began = 0;
        for (int look = 0; look < looksPerCycle; ++look)
        {
            const auto outcome = post (fifo, limitMs);
            if (outcome < 0)
                return fail ("a look neither began nor waited for a thread");
            began += outcome;
        }
        std::cout << "cycle " << round << ": " << began << " began" << std::endl;
        end();
        const auto maxLeftBehind = bound();
        if (::dlclose (module) != 0)
            return fail ("dlclose failed");

        if (round == cycles)
            std::cout << "threads " << endingsOfThreadsNamed ("disk looks").size() << " of at most " << maxLeftBehind << std::endl;
    }
    return releaseTheDisk (fifo, limitMs);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 5)
    {
        std::cerr << "usage: disk_look_probe MODULE FIFO [CYCLES LOOKS]" << std::endl;
        return 2;
    }
    const char* const modulePath = argv[1];
    const char* const fifo = argv[2];
    constexpr auto limitMs = sonaplex::test::waitLimitMs;
    if (argc == 5)
        return cycle (modulePath, fifo, std::atoi (argv[3]), std::atoi (argv[4]), limitMs);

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
    return releaseTheDisk (fifo, limitMs);
}
