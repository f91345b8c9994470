// The host of the terminal program `gobbla`.
#include "console/host/terminal_host.h"

namespace ic::host {

TerminalHost& terminal() {
    // Constructed during static initialisation, when the console object
    // first asks for its device; it touches the terminal only in start().
    static TerminalHost host;
    return host;
}

Host& current() { return terminal(); }

}  // namespace ic::host
