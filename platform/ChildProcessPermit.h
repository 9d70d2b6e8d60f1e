#pragma once

namespace sonaplex::platform
{
/** Lets the calling thread start child processes while it lives. A plug-in starts no process in
    its host unless the user asks for it (a document, folder or page opened, Corpusmaker started, a
    desktop chooser): those starts hold a permit. In the plug-in's VST3 and LV2 builds every fork
    without one is refused (Source/ForkGuard.cpp), which keeps the plug-in's JUCE from asking other
    programs for the desktop's settings (its dark mode and scale: gsettings, dconf) in the host.
    Elsewhere (the stand-alone program, Corpusmaker, the tests) nothing is refused. */
class ChildProcessPermit
{
public:
    /** Permits this thread's starts until it goes; permits nest. */
    ChildProcessPermit() noexcept;
    ~ChildProcessPermit();

    /** Whether a permit lives on the calling thread. */
    static bool isGranted() noexcept;

    ChildProcessPermit (const ChildProcessPermit&) = delete;
    ChildProcessPermit& operator= (const ChildProcessPermit&) = delete;
};
} // namespace sonaplex::platform
