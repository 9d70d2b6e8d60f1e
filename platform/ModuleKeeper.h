#pragma once

namespace sonaplex::platform
{
/** Keeps the module that holds this code (the plug-in's VST3 or LV2 module, or a program) loaded
    until the process ends, whatever unloads it later: for a thread of the module's that is left
    running past the unloading (a look stuck on a stalled disk), whose code must stay. Returns
    whether the module is kept; a program's own file always is. Any thread, but not from a
    destructor the unloading itself runs: it is too late then. */
bool keepThisModuleLoaded();

/** Whether keepThisModuleLoaded was called in this module. Any thread. */
bool isThisModuleKept() noexcept;
} // namespace sonaplex::platform
