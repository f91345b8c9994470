// Programs that run on the headless host link this file.
#include "console/host/headless_host.h"

namespace ic::host {

HeadlessHost& headless() {
    static HeadlessHost instance;
    return instance;
}

Host& current() { return headless(); }

}  // namespace ic::host
