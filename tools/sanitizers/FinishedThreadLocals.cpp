// Two hand-overs of a finished thread's thread-local (one of a module loaded with dlopen) for the
// thread sanitizer's suppressions to tell apart:
//   hand-over      glibc frees the thread-local when it trims its cache of finished threads'
//                  stacks, in whichever thread ends next: a hand-over the sanitizer cannot see,
//                  which its suppressions must pass over.
//   use-after-end  the same, and then a thread of ours reads the finished thread's thread-local
//                  without any hand-over: a race the suppressions must leave reported.
//   finished_thread_locals <hand-over|use-after-end> <module>
// Exits 0 when no race was reported, 3 when glibc did not free the stack within a minute.

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
using TouchThreadLocal = char* (*) ();

TouchThreadLocal touchThreadLocal = nullptr;
// Relaxed throughout: nothing here may order the reader after the finished thread.
std::atomic<char*> finishedThreadsLocal{nullptr};
std::atomic<long> finishedThreadId{0};
std::atomic<unsigned long> finishedThreadsStack{0};
std::atomic<bool> mayRead{false};
volatile char readValue = 0;

void* useThreadLocalAndEnd (void*)
{
    int onStack = 0;
    finishedThreadsStack.store (reinterpret_cast<unsigned long> (&onStack), std::memory_order_relaxed);
    finishedThreadsLocal.store (touchThreadLocal(), std::memory_order_relaxed);
    finishedThreadId.store (syscall (SYS_gettid), std::memory_order_relaxed);
    return nullptr;
}

void* endAtOnce (void*)
{
    return nullptr;
}

__attribute__ ((noinline)) void readAFinishedThreadsLocal()
{
    readValue = *finishedThreadsLocal.load (std::memory_order_relaxed);
}

void* readWhenAllowed (void*)
{
    while (!mayRead.load (std::memory_order_relaxed))
        usleep (1000);
    readAFinishedThreadsLocal();
    return nullptr;
}

bool startDetached (void* (*body) (void*), size_t stackBytes)
{
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED);
    if (stackBytes > 0)
        pthread_attr_setstacksize (&attributes, stackBytes);
    pthread_t thread;
    const auto started = pthread_create (&thread, &attributes, body, nullptr) == 0;
    pthread_attr_destroy (&attributes);
    return started;
}

bool isMapped (unsigned long address)
{
    std::ifstream maps ("/proc/self/maps");
    unsigned long from = 0, to = 0;
    char dash = 0;
    std::string rest;
    while (maps >> std::hex >> from >> dash >> to && std::getline (maps, rest))
        if (address >= from && address < to)
            return true;
    return false;
}

bool isRunning (long threadId)
{
    return threadId == 0 || access (("/proc/self/task/" + std::to_string (threadId)).c_str(), F_OK) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "hand-over") != 0 && std::strcmp (argv[1], "use-after-end") != 0))
    {
        std::fprintf (stderr, "usage: %s <hand-over|use-after-end> <module>\n", argv[0]);
        return 2;
    }
    const auto readsAfterEnd = std::strcmp (argv[1], "use-after-end") == 0;
    auto* module = dlopen (argv[2], RTLD_NOW);
    if (module == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 2;
    }
    touchThreadLocal = reinterpret_cast<TouchThreadLocal> (dlsym (module, "touchThreadLocal"));
    if (touchThreadLocal == nullptr)
    {
        std::fprintf (stderr, "%s\n", dlerror());
        return 2;
    }

    pthread_t reader;
    if (readsAfterEnd && pthread_create (&reader, nullptr, readWhenAllowed, nullptr) != 0)
        return 2;

    // A stack larger than glibc's whole cache of stacks: once its thread has ended, the next
    // thread to end trims the cache and frees it with its thread-locals.
    if (!startDetached (useThreadLocalAndEnd, 64u << 20))
        return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    while (isRunning (finishedThreadId.load (std::memory_order_relaxed)) && std::chrono::steady_clock::now() < deadline)
        usleep (1000);
    // Seen unmapped once is enough: a thread started meanwhile may map its own stack where the
    // freed one was.
    auto freed = false;
    while (!freed && std::chrono::steady_clock::now() < deadline)
    {
        freed = !isMapped (finishedThreadsStack.load (std::memory_order_relaxed));
        if (!freed)
        {
            startDetached (endAtOnce, 0);
            usleep (20000);
        }
    }
    if (!freed)
    {
        std::fprintf (stderr, "glibc did not free the finished thread's stack within a minute\n");
        return 3;
    }

    if (readsAfterEnd)
    {
        mayRead.store (true, std::memory_order_relaxed);
        pthread_join (reader, nullptr);
    }
    std::printf ("no race reported\n");
    return 0;
}
