#include "ModuleKeeper.h"

#include <atomic>
#include <dlfcn.h>
#include <link.h>

namespace sonaplex::platform
{
namespace
{
    std::atomic<bool> isKept{false};
} // namespace

bool keepThisModuleLoaded()
{
    if (isKept.load())
        return true;

    // The file of the module this function was linked into. The reference dlopen adds is never
    // given back, and RTLD_NODELETE keeps the module mapped even past unbalanced closes.
    Dl_info info{};
    link_map* module = nullptr;
    if (::dladdr1 (reinterpret_cast<void*> (&keepThisModuleLoaded), &info, reinterpret_cast<void**> (&module), RTLD_DL_LINKMAP) == 0
        || info.dli_fname == nullptr || module == nullptr)
        return false;

    // The program's own file (an empty name in the loader's list) is never unloaded.
    if (module->l_name == nullptr || module->l_name[0] == '\0')
    {
        isKept = true;
        return true;
    }

    if (::dlopen (module->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
        return false;
    isKept = true;
    return true;
}

bool isThisModuleKept() noexcept
{
    return isKept.load();
}
} // namespace sonaplex::platform
