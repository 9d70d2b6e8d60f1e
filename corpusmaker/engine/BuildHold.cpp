#include "BuildHold.h"

#include <atomic>
#include <mutex>

namespace corpusmaker
{
namespace
{
    struct Armed
    {
        std::mutex lock;
        std::atomic<bool> isArmed{false};
        BuildHold::Moment moment = BuildHold::Moment::beforeFirstFile;
        juce::File file;
        bool stalls = false;
        bool used = false;
    };

    Armed& armed()
    {
        static Armed state;
        return state;
    }

    const std::pair<const char*, BuildHold::Moment> names[] = {
        {"before-first-file", BuildHold::Moment::beforeFirstFile},
        {"between-files", BuildHold::Moment::betweenFiles},
        {"writing-database", BuildHold::Moment::writingDatabase},
        {"before-publish", BuildHold::Moment::beforePublish}};

    juce::String nameOf (BuildHold::Moment moment)
    {
        for (const auto& [text, named] : names)
            if (named == moment)
                return text;
        return {};
    }
} // namespace

std::optional<BuildHold::Moment> BuildHold::parseMoment (const juce::String& name)
{
    for (const auto& [text, moment] : names)
        if (name == text)
            return moment;
    return std::nullopt;
}

void BuildHold::arm (Moment moment, const juce::File& file, bool stalls)
{
    auto& state = armed();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.moment = moment;
    state.file = file;
    state.stalls = stalls;
    state.used = false;
    state.isArmed = true;
}

void BuildHold::disarm()
{
    auto& state = armed();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.isArmed = false;
}

bool BuildHold::armFromEnvironment()
{
    const auto name = juce::SystemStats::getEnvironmentVariable ("CORPUSMAKER_TEST_HOLD_AT", {});
    const auto path = juce::SystemStats::getEnvironmentVariable ("CORPUSMAKER_TEST_HOLD_FILE", {});
    if (name.isEmpty() && path.isEmpty())
        return true;
    const auto moment = parseMoment (name);
    if (!moment || !juce::File::isAbsolutePath (path))
        return false;
    arm (*moment, juce::File (path), juce::SystemStats::getEnvironmentVariable ("CORPUSMAKER_TEST_HOLD_STALLS", {}) == "1");
    return true;
}

void BuildHold::reach (Moment moment, const std::function<bool()>& shouldStop)
{
    auto& state = armed();
    if (!state.isArmed.load())
        return;

    juce::File file;
    auto stalls = false;
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        if (!state.isArmed || state.used || state.moment != moment)
            return;
        state.used = true;
        file = state.file;
        stalls = state.stalls;
    }

    // Written whole before anyone sees it: the test may delete it the moment it appears.
    const auto announcing = file.getSiblingFile (file.getFileName() + ".new");
    if (!announcing.replaceWithText (nameOf (moment)) || !announcing.moveFileTo (file))
        return;
    while (file.exists() && state.isArmed.load() && (stalls || !(shouldStop != nullptr && shouldStop())))
        juce::Thread::sleep (10);
}
} // namespace corpusmaker
