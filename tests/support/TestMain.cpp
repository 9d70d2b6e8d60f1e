#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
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
