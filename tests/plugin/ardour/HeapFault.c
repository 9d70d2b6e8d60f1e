/* Test-only: a plug-in that writes past the end of its own heap blocks, for showing that the
   Ardour tests' verdict fails on it. Preloaded (LD_PRELOAD) into the Ardour runs of the plug-in's
   side only, it does nothing unless SONAPLEX_TEST_HEAP_FAULT is "overrun": then, from when the
   process opens a module whose path holds "Sonaplex Pro", every block that module's code takes
   from operator new gets one byte past its end overwritten, where glibc's heap checks
   (MALLOC_CHECK_=3) keep the byte they look at when the block is freed; without the checks the
   byte lands in the block's slack, unseen, or in the next block's header, which glibc finds
   broken only when that block is freed, by whoever owns it. The shipped plug-in never loads it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const char moduleNamePart[] = "Sonaplex Pro";

/* The project builds with hidden symbols; what interposes must be seen. */
#define INTERPOSED __attribute__ ((visibility ("default")))

/* The plug-in module's code, once it is open: [codeStart, codeEnd). Written once, by the thread
   that opened it; read by every thread that allocates. */
static uintptr_t codeStart;
static uintptr_t codeEnd;

static int isArmed (void)
{
    const char* const fault = getenv ("SONAPLEX_TEST_HEAP_FAULT");
    return fault != NULL && strcmp (fault, "overrun") == 0;
}

static int findModuleCode (struct dl_phdr_info* info, size_t size, void* unused)
{
    (void) size;
    (void) unused;
    if (info->dlpi_name == NULL || strstr (info->dlpi_name, moduleNamePart) == NULL)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW (Phdr)* const segment = &info->dlpi_phdr[i];
        if (segment->p_type == PT_LOAD && (segment->p_flags & PF_X) != 0)
        {
            __atomic_store_n (&codeEnd, info->dlpi_addr + segment->p_vaddr + segment->p_memsz, __ATOMIC_RELAXED);
            __atomic_store_n (&codeStart, info->dlpi_addr + segment->p_vaddr, __ATOMIC_RELEASE);
            return 1;
        }
    }
    return 0;
}

INTERPOSED void* dlopen (const char* path, int mode)
{
    static void* (*realDlopen) (const char*, int);
    if (realDlopen == NULL)
        realDlopen = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");
    void* const handle = realDlopen (path, mode);
    if (handle != NULL && path != NULL && strstr (path, moduleNamePart) != NULL && isArmed())
        dl_iterate_phdr (findModuleCode, NULL);
    return handle;
}

static void* allocate (size_t size, const void* caller)
{
    unsigned char* const block = malloc (size != 0 ? size : 1);
    if (block == NULL)
        abort();
    const uintptr_t start = __atomic_load_n (&codeStart, __ATOMIC_ACQUIRE);
    const uintptr_t from = (uintptr_t) caller;
    if (start != 0 && from >= start && from < __atomic_load_n (&codeEnd, __ATOMIC_RELAXED))
        block[size] ^= 0x5a;
    return block;
}

/* operator new (std::size_t) and operator new[] (std::size_t), as libstdc++ exports them. */
INTERPOSED void* _Znwm (size_t size)
{
    return allocate (size, __builtin_return_address (0));
}

INTERPOSED void* _Znam (size_t size)
{
    return allocate (size, __builtin_return_address (0));
}
