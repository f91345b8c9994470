#include "console/output_stream.h"

#include <iostream>
#include <new>
#include <streambuf>

#include "console/host/host.h"
#include "console/ic.h"

namespace ic {
namespace {

// Unbuffered on purpose: every character is in the console before the next
// cursor move, colour change, command or key read takes effect.
class ConsoleStreamBuf final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        put(static_cast<unsigned char>(traits_type::to_char_type(c)));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) put(static_cast<unsigned char>(s[i]));
        return n;
    }

private:
    static void put(unsigned char c) {
        host::Host& h = consoleHost();
        if (h.screen().write(c)) h.bell();
    }
};

}  // namespace

void installOutputStream() {
    // Never destroyed: std::cout may still be flushed after static
    // destructors have run.
    alignas(ConsoleStreamBuf) static unsigned char storage[sizeof(ConsoleStreamBuf)];
    static ConsoleStreamBuf* buf = nullptr;
    if (buf) return;
    buf = new (storage) ConsoleStreamBuf();
    std::cout.rdbuf(buf);
}

}  // namespace ic
