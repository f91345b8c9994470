// The tone stream of a build without ALSA: there is no device to open, so
// the tone player only keeps the time.
#include "host/sound/tone_stream.h"

namespace host::sound {

struct ToneStream::Impl {};

ToneStream::ToneStream() = default;
ToneStream::~ToneStream() = default;
bool ToneStream::isOpen() const { return false; }
bool ToneStream::open(const std::string&) { return false; }
void ToneStream::send(unsigned long, unsigned long, ToneClock::time_point, ToneClock::time_point,
                      bool, ToneClock&) {}
void ToneStream::finish(unsigned long, ToneClock&) {}

}  // namespace host::sound
