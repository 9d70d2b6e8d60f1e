#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Mesa unloads its software driver when the last OpenGL display closes; what the driver keeps
    // is then reported at exit from a module without a name, which the suppressions cannot match,
    // and the thread sanitizer stops at a suppressed library that went away. Held loaded, it keeps
    // its name. Absent elsewhere, and then nothing is held.
    dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    sonaplex::test::isolateHomeFolder();

    int result = 0;
    {
        // The main thread becomes JUCE's message thread for every test.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (std::getenv ("SONAPLEX_KEEP_TEST_HOME") == nullptr)
        sonaplex::test::getTestHome().deleteRecursively();

    return result;
}
