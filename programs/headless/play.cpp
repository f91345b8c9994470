#include "programs/headless/play.h"

#include <optional>

#include "device/console_device.h"

namespace programs::headless {

void play(host::headless::HeadlessHost& host, int (*entry)(), device::Host* front) {
    // Put back even when the record sink throws.
    struct Attached {
        device::Host* before;
        ~Attached() { device::attach(before); }
    } attached{device::attach(front ? front : &host)};
    try {
        const int code = entry();
        // The entry point's last drawing, as a wait would show it.
        device::present();
        host.exited(code);
    } catch (const host::headless::RunEnded& ended) {
        host.endRun(ended.reason, std::nullopt);
    }
}

}  // namespace programs::headless
