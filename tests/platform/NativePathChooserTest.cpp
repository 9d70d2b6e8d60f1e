// The desktop's chooser program is run with an argument list and its answer taken from its output,
// while the process keeps its working folder and environment: in a plug-in they are the host's.
#include <MessagePump.h>
#include <ScopedEnvironmentVariable.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>
#include <platform/NativePathChooser.h>

#include <optional>

namespace sonaplex::platform
{
namespace
{
    /** A chooser program of the given name, alone on PATH while it lives: it records its arguments,
        working folder and WINDOWID, then prints answer (or, given none, exits 1 as a cancel does). */
    class FakeChooserProgram
    {
    public:
        FakeChooserProgram (const juce::File& folder, const juce::String& name, const juce::String& answer)
            : record (folder.getChildFile ("record"))
            , path ("PATH", folder.getChildFile ("bin").getFullPathName().toRawUTF8())
        {
            folder.getChildFile ("bin").createDirectory();
            const auto script = folder.getChildFile ("bin").getChildFile (name);
            // Shell built-ins only: PATH holds nothing else.
            script.replaceWithText ("#!/bin/sh\n"
                                    "{ for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done; printf 'cwd=%s\\nwindow=%s\\n' \"$PWD\" \"${WINDOWID-unset}\"; } > '"
                                        + record.getFullPathName() + "'\n"
                                        + (answer.isEmpty() ? juce::String ("exit 1\n") : "printf '%s\\n' '" + answer + "'\n"),
                                    false,
                                    false,
                                    "\n");
            script.setExecutePermission (true);
        }

        juce::String recorded() const { return record.loadFileAsString().trimEnd(); }

    private:
        juce::File record;
        test::ScopedEnvironmentVariable path;
    };
} // namespace

TEST (NativePathChooserTest, RunsTheDesktopsChooserWithArgumentsAndLeavesTheProcessAsItWas)
{
    const test::ScopedTempFolder temp;
    const auto start = temp.get().getChildFile ("start folder");
    ASSERT_TRUE (start.createDirectory());
    const auto chosen = temp.get().getChildFile ("chosen folder/a sound.wav");
    const test::ScopedEnvironmentVariable noWindowId ("WINDOWID", nullptr);
    const test::ScopedEnvironmentVariable noKde ("KDE_FULL_SESSION", nullptr);

    const struct
    {
        const char* program;
        bool isFolder;
        juce::String answer;
        juce::StringArray expectedArguments;
    } cases[] = {
        {"zenity", true, chosen.getParentDirectory().getFullPathName(), {"--file-selection", "--title=Where?", "--directory", "--filename=" + start.getFullPathName() + "/"}},
        {"zenity", false, chosen.getFullPathName(), {"--file-selection", "--title=Where?", "--filename=" + start.getFullPathName() + "/", "--file-filter=*.wav *.aif"}},
        {"kdialog", true, chosen.getParentDirectory().getFullPathName(), {"--title=Where?", "--getexistingdirectory", start.getFullPathName()}},
        {"kdialog", false, chosen.getFullPathName(), {"--title=Where?", "--getopenfilename", start.getFullPathName(), "(*.wav *.aif)"}},
        {"zenity", false, {}, {"--file-selection", "--title=Where?", "--filename=" + start.getFullPathName() + "/", "--file-filter=*.wav *.aif"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.program) + (c.isFolder ? " folder " : " file ") + (c.answer.isEmpty() ? "cancelled" : c.answer));
        const auto folder = temp.get().getNonexistentChildFile ("fake", {}, false);
        const FakeChooserProgram program (folder, c.program, c.answer);
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();

        std::optional<juce::File> answered;
        NativePathChooser chooser;
        if (c.isFolder)
            chooser.chooseFolder ("Where?", start, [&] (const juce::File& f)
                                  { answered = f; });
        else
            chooser.chooseFile ("Where?", start, "*.wav;*.aif", [&] (const juce::File& f)
                                { answered = f; });
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return answered.has_value(); },
                                      test::waitLimitMs));

        EXPECT_EQ (*answered, c.answer.isEmpty() ? juce::File() : juce::File (c.answer));
        juce::StringArray expected;
        for (const auto& argument : c.expectedArguments)
            expected.add ("arg=" + argument);
        expected.add ("cwd=" + workingFolder.getFullPathName());
        expected.add ("window=unset");
        EXPECT_EQ (program.recorded(), expected.joinIntoString ("\n"));
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), workingFolder);
        EXPECT_EQ (std::getenv ("WINDOWID"), nullptr);
    }
}
} // namespace sonaplex::platform
