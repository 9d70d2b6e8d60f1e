// A module loaded with dlopen, as a plug-in is: its thread-locals are too large for the space
// glibc keeps for those of modules loaded later, so each thread's copy is a block the loader
// allocates when the thread first touches it and frees with the thread's cached stack.
namespace
{
thread_local char threadsOwn[64 * 1024];
} // namespace

/** Writes the calling thread's copy and returns it. */
extern "C" __attribute__ ((visibility ("default"))) char* touchThreadLocal()
{
    threadsOwn[0] = 1;
    return threadsOwn;
}
