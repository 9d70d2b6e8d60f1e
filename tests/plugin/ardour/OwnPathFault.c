/* Test-only: a stand-in for a plug-in whose fault brings Ardour down in a minority of runs on a path
   Ardour also goes down on without the plug-in, with no frame of the plug-in in the thread that
   aborts (as a heap the plug-in corrupted does, where Ardour frees its own blocks next), for
   showing that the Ardour tests' verdict fails on it by the count of such runs alone. Preloaded
   (LD_PRELOAD) into the Ardour runs of the plug-in's side only, it stands in front of what Ardour's
   ARDOUR::ExportProfileManager::~ExportProfileManager() (a path listed in ArdourOwnAborts.txt)
   calls first, and does nothing but call Ardour's own unless SONAPLEX_TEST_FAULT_RUNS names a
   file: then the first such call of each process counts one run there, and the second and fourth
   run of every five abort in it, below that destructor. Its one frame is its own; run from a copy
   outside the source tree, it shows nothing of ours. The shipped plug-in never loads it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* The project builds with hidden symbols; what interposes must be seen. */
#define INTERPOSED __attribute__ ((visibility ("default")))

/* The number of this process's run among those counted in the file at path; 0 when it cannot be
   counted. Runs follow one another, so the file's length after this run's byte is its number. */
static long countThisRun (const char* path)
{
    const int file = open (path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return 0;
    struct stat status;
    const long number = write (file, "r", 1) == 1 && fstat (file, &status) == 0 ? (long) status.st_size : 0;
    close (file);
    return number;
}

/* Whether this process is a run that goes down: decided at the first call, once, whichever of
   Ardour's threads makes it. */
static pthread_once_t decision = PTHREAD_ONCE_INIT;
static int goesDown;

static void decide (void)
{
    const char* const path = getenv ("SONAPLEX_TEST_FAULT_RUNS");
    const long number = path != NULL ? countThisRun (path) : 0;
    goesDown = number % 5 == 2 || number % 5 == 4;
}

/* ARDOUR::ExportProfileManager::serialize_profile(XMLNode&), which the profile manager's
   destructor calls first, through Ardour's own table of imports. */
INTERPOSED void* _ZN6ARDOUR20ExportProfileManager17serialize_profileER7XMLNode (void* self, void* node)
{
    static void* (*ardours) (void*, void*);
    pthread_once (&decision, decide);
    if (goesDown)
    {
        fputs ("stand-in fault: Ardour aborts as it frees its export profile\n", stderr);
        abort();
    }
    if (ardours == NULL)
        ardours = (void* (*) (void*, void*)) dlsym (RTLD_NEXT, "_ZN6ARDOUR20ExportProfileManager17serialize_profileER7XMLNode");
    return ardours (self, node);
}
