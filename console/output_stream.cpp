#include "console/output_stream.h"

#include <iostream>
#include <new>
#include <streambuf>

#include "console/win32.h"

namespace ic {
namespace {

using namespace win32;

// Unbuffered on purpose: every character is in the console before the next
// cursor move, colour change, command or key read takes effect.
class ConsoleStreamBuf final : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        write(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        write(s, n);
        return n;
    }

private:
    static void write(const char* s, std::streamsize n) {
        DWORD written = 0;
        WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), s, static_cast<DWORD>(n), &written, nullptr);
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
