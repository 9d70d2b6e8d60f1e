// FFTW's planner keeps memory for as long as any plan lives; the plug-in links a copy of FFTW of
// its own, so whatever it keeps after its last plan would be lost each time a host unloads it.
#include <corpusmaker/analysis/FftMagnitude.h>
#include <corpusmaker/analysis/FftwPlans.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
// glibc's per-thread cache keeps freed blocks counted as in use; without it the heap's count
// says what is really held.
constexpr const char* withoutThreadCache = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";

bool isThreadCacheOff()
{
    const auto* tunables = std::getenv ("GLIBC_TUNABLES");
    return tunables != nullptr && std::strstr (tunables, "tcache_count=0") != nullptr;
}

size_t heapInUse()
{
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// This test again, in a process of its own without the cache; its exit status.
int runAloneWithoutThreadCache()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string ("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::string self = "/proc/self/exe";
    std::vector<char*> arguments{self.data(), filter.data(), nullptr};
    std::vector<std::string> variables{withoutThreadCache};
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp (*variable, "GLIBC_TUNABLES=", 15) != 0)
            variables.emplace_back (*variable);
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back (variable.data());
    environment.push_back (nullptr);

    pid_t child = 0;
    if (::posix_spawn (&child, self.c_str(), nullptr, nullptr, arguments.data(), environment.data()) != 0)
        return -1;
    int status = 0;
    return ::waitpid (child, &status, 0) == child && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (FftMagnitudeTest, TheLastPlanGoneLeavesNothingOfFftwOnTheHeap)
{
    if (!isThreadCacheOff())
    {
        EXPECT_EQ (runAloneWithoutThreadCache(), 0) << "the test failed in a process without glibc's thread cache";
        return;
    }

    ASSERT_EQ (corpusmaker::FftwPlans::getNumAlive(), 0);
    const auto before = heapInUse();

    for (const auto size : {256, 1024, 4096})
    {
        corpusmaker::FftMagnitude first, second;
        first.init (size);
        second.init (size * 2);
        ASSERT_TRUE (first.isReady() && second.isReady());
        EXPECT_EQ (corpusmaker::FftwPlans::getNumAlive(), 2);
        first.init (size); // planned again: the new plan comes before the old one goes

        std::vector<float> frame (static_cast<size_t> (size), 0.0f);
        frame[1] = 1.0f;
        first.compute (frame);
        // A unit impulse one sample in has a flat spectrum.
        EXPECT_FLOAT_EQ (first.getMagnitudes()[static_cast<size_t> (size / 4)], 1.0f);
    }

    EXPECT_EQ (corpusmaker::FftwPlans::getNumAlive(), 0);
    const auto after = heapInUse();
    EXPECT_LE (after, before + 1024) << "FFTW kept " << (after - before) << " bytes after its last plan";
}
