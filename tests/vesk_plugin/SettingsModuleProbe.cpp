// A host of its own for the settings module (settings_module), for the test of two processes
// writing one settings file at once: it loads the module and has it write its keys.
//   settings_module_probe MODULE FILE PREFIX COUNT
// Exits 0 when every key was written, 1 when one was not or the module did not load, 2 on wrong
// arguments.

#include <cstdlib>
#include <dlfcn.h>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: settings_module_probe MODULE FILE PREFIX COUNT" << std::endl;
        return 2;
    }

    auto* module = ::dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::cerr << "settings_module_probe: " << ::dlerror() << std::endl;
        return 1;
    }

    using Write = int (*) (const char*, const char*, int);
    const auto write = reinterpret_cast<Write> (::dlsym (module, "writeSettingKeys"));
    if (write == nullptr)
    {
        std::cerr << "settings_module_probe: the module's entry is missing" << std::endl;
        return 1;
    }

    const auto count = std::atoi (argv[4]);
    const auto written = write (argv[2], argv[3], count);
    std::cout << "wrote " << written << " of " << count << " keys" << std::endl;
    return written == count ? 0 : 1;
}
