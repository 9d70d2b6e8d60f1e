#include "DefaultWindowsTestSupport.h"
#include "LaidOutNameCheck.h"

#include <Source/Default Windows/XciSonaplexProDeleteLibraryDialog.h>
#include <Source/Default Windows/XciTessivSingleLibraryPathChanger.h>

#include <functional>

namespace default_windows::test
{
// A window that is the first to show a name in a script the embedded faces lack lays it out with
// boxes while the machine's fonts are looked at (here held, as a stalled home holds them); once
// the glyphs come it lays the name out again, whole and at its real width, with no resize.
TEST (MachineGlyphsLayoutTest, WindowsLayANameOutAgainWhenItsGlyphsCome)
{
    const struct
    {
        const char* window;
        std::function<void (WindowsRig&, const juce::String&)> open;
        std::function<const juce::TextLayout&(WindowsRig&)> layout;
    } cases[] = {
        {"deletion question", [] (WindowsRig& rig, const juce::String& name)
         { rig.send ("confirm_library_deletion", name); },
         [] (WindowsRig& rig) -> const juce::TextLayout&
         { return rig.find<XciSonaplexProDeleteLibraryDialog>()->getMessageLayout(); }},
        {"deletion notice", [] (WindowsRig& rig, const juce::String& name)
         { rig.send ("ibrary_was_deleted", name); },
         [] (WindowsRig& rig) -> const juce::TextLayout&
         { return rig.find<XciSonaplexProDeleteLibraryDialog>()->getMessageLayout(); }},
        {"missing sounds", [] (WindowsRig& rig, const juce::String& name)
         { rig.send (8013, juce::Array<juce::var>{true, name, 1}); },
         [] (WindowsRig& rig) -> const juce::TextLayout&
         { return rig.find<XciTessivSingleLibraryPathChanger>()->getMessageLayout(); }},
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.window);
        const auto name = hanName (i);
        WindowsRig rig;
        rig.build();
        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));

        sonaplex::test::HeldDiskLooks held (systemFontsLane());
        c.open (rig, name);
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        ASSERT_FALSE (holdsTheNameWhole (c.layout (rig), name)) << "laid out whole while its glyphs were held";

        held.release();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([]
                                                { return sonaplex::platform::SystemFontGlyphs::isSettled(); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_TRUE (holdsTheNameWhole (c.layout (rig), name));
    }
}
} // namespace default_windows::test
