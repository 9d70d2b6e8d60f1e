#include <XWindowProbe.h>

#include <cstdlib>
#include <iostream>

// Asks the X window whose id is given (in decimal, as xdotool prints it) to close as its close
// button would: under Xvfb no window manager draws one to click.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corpusmaker_ask_to_close WINDOW_ID" << std::endl;
        return 2;
    }
    library_browser::test::XWindowProbe probe;
    if (!probe.isOpen())
    {
        std::cerr << "cannot open the X display" << std::endl;
        return 1;
    }
    probe.askToClose (std::strtoul (argv[1], nullptr, 10));
    return 0;
}
