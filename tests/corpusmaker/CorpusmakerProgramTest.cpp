#include "TestAudio.h"

#include <gtest/gtest.h>

// The program itself, started as a user would, where no window can open.
TEST (CorpusmakerProgramTest, WithoutADisplayItSaysSoAndExitsWithOne)
{
    struct Case
    {
        const char* what;
        juce::StringArray environment; // for env(1)
    };
    std::vector<Case> cases{{"display that does not exist", {"DISPLAY=:65531"}}};
    // Unset, JUCE tries :0, which may be a real display on a developer's machine.
    if (!juce::File ("/tmp/.X11-unix/X0").exists())
        cases.push_back ({"no DISPLAY at all", {"-u", "DISPLAY"}});

    for (const auto& c : cases)
    {
        juce::StringArray command{"timeout", "-s", "KILL", "300", "env"};
        command.addArray (c.environment);
        command.add (CORPUSMAKER_PATH);
        const auto result = corpusmaker::test::runProcess (command, 310000);
        EXPECT_EQ (result.exitCode, 1) << c.what << ": " << result.output;
        EXPECT_TRUE (result.output.startsWith ("no display: ")) << c.what << ": " << result.output;
    }
}
