// An ALSA device for tests that plays in real time, as a sound card does:
// it takes the samples written to it period by period as the monotonic
// clock runs, stops on an underrun (the writer must recover), and at close
// writes what a listener would have heard, on the clock, as a WAV file:
// each run of playing at its place in time, silence where it was not
// playing. A log beside it ("FILE.log") gets, at each close, a line
// "opened" and a line per run:
//   run START_US FRAMES HOW      (HOW: xrun, stopped, prepared or closed)
//
// Configuration:
//   pcm_type.gobbla_paced { lib "/path/to/libgobbla_paced_pcm.so" }
//   pcm.!default { type gobbla_paced file "/path/heard.wav" period 1024 periods 4 }
// 16 bits, 48000 Hz; period in frames. Optional: "channels N" (1 by
// default; channels that differ from the first are logged as "mismatch"),
// "busy 1" (refuses to open, as a card another program holds), "fail_after
// N" (after N frames every write fails, as a card unplugged).
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;
constexpr unsigned rate = 48000;

struct Paced {
    snd_pcm_ioplug_t io{};
    std::string file;
    snd_pcm_uframes_t period = 1024;
    unsigned periods = 4;
    snd_pcm_uframes_t buffer = 4096;
    unsigned channels = 1;
    long failAfter = -1;
    std::uint64_t taken = 0;

    steady::time_point opened = steady::now();
    std::vector<std::int16_t> heard;  // the listener's timeline since opening
    std::string log;

    bool running = false;
    steady::time_point started{};
    std::vector<std::int16_t> run;  // frames written since the run started

    std::uint64_t elapsedFrames(steady::time_point now) const {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now - started).count()) *
               rate / 1000000000u;
    }
    // The card moves its pointer a whole period at a time.
    std::uint64_t consumed(steady::time_point now) const { return elapsedFrames(now) / period * period; }

    void endRun(std::uint64_t frames, const char* how) {
        if (!running) return;
        running = false;
        frames = std::min<std::uint64_t>(frames, run.size());
        const auto at = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(started - opened).count()) *
                        rate / 1000000000u;
        if (heard.size() < at + frames) heard.resize(at + frames, 0);
        std::copy_n(run.begin(), frames, heard.begin() + long(at));
        log += "run " +
               std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(started - opened).count()) +
               " " + std::to_string(frames) + " " + how + "\n";
        run.clear();
    }

    void writeFiles() {
        if (std::FILE* f = std::fopen((file + ".log").c_str(), "a")) {
            std::fputs("opened\n", f);
            std::fputs(log.c_str(), f);
            std::fclose(f);
        }
        std::string wav;
        const auto le32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) wav.push_back(char(v >> (8 * i)));
        };
        const auto le16 = [&](std::uint16_t v) {
            wav.push_back(char(v));
            wav.push_back(char(v >> 8));
        };
        const std::uint32_t bytes = std::uint32_t(heard.size() * 2);
        wav += "RIFF";
        le32(36 + bytes);
        wav += "WAVEfmt ";
        le32(16);
        le16(1);
        le16(1);
        le32(rate);
        le32(rate * 2);
        le16(2);
        le16(16);
        wav += "data";
        le32(bytes);
        for (auto s : heard) le16(std::uint16_t(s));
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return;
        std::fwrite(wav.data(), 1, wav.size(), f);
        std::fclose(f);
    }
};

Paced* self(snd_pcm_ioplug_t* io) { return static_cast<Paced*>(io->private_data); }

int onStart(snd_pcm_ioplug_t* io) {
    Paced* p = self(io);
    p->running = true;
    p->started = steady::now();
    return 0;
}

int onStop(snd_pcm_ioplug_t* io) {
    Paced* p = self(io);
    p->endRun(p->running ? p->elapsedFrames(steady::now()) : 0, "stopped");
    return 0;
}

snd_pcm_sframes_t onPointer(snd_pcm_ioplug_t* io) {
    Paced* p = self(io);
    if (!p->running) return 0;
    const std::uint64_t done = p->consumed(steady::now());
    if (done > p->run.size()) {
        // Played everything it was given and found nothing more: underrun.
        p->endRun(p->run.size(), "xrun");
        return -EPIPE;
    }
    // Counted on from the start, not wrapped at the buffer's end: a whole
    // buffer played between two looks would otherwise go unseen.
    return snd_pcm_sframes_t(done);
}

snd_pcm_sframes_t onTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                             snd_pcm_uframes_t size) {
    Paced* p = self(io);
    if (p->failAfter >= 0 && p->taken >= std::uint64_t(p->failAfter)) return -ENODEV;
    bool mismatch = false;
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
        std::int16_t first = 0;
        for (unsigned c = 0; c < p->channels; ++c) {
            const auto* base = static_cast<const unsigned char*>(areas[c].addr);
            std::int16_t s;
            std::memcpy(&s, base + (areas[c].first + (offset + i) * areas[c].step) / 8, 2);
            if (c == 0) first = s;
            else mismatch = mismatch || s != first;
        }
        p->run.push_back(first);
    }
    if (mismatch) p->log += "mismatch\n";
    p->taken += size;
    return snd_pcm_sframes_t(size);
}

int onPrepare(snd_pcm_ioplug_t* io) {
    Paced* p = self(io);
    p->endRun(p->run.size(), "prepared");
    p->run.clear();
    return 0;
}

int onPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned nfds, unsigned short* revents) {
    Paced* p = self(io);
    if (nfds >= 1) {
        std::uint64_t ticks = 0;
        [[maybe_unused]] auto r = read(pfd[0].fd, &ticks, sizeof ticks);
    }
    std::uint64_t queued = p->run.size();
    if (p->running) queued -= std::min<std::uint64_t>(queued, p->consumed(steady::now()));
    *revents = p->buffer - std::min<std::uint64_t>(queued, p->buffer) >= p->period ? POLLOUT : 0;
    return 0;
}

int onClose(snd_pcm_ioplug_t* io) {
    Paced* p = self(io);
    p->endRun(p->running ? p->elapsedFrames(steady::now()) : 0, "closed");
    p->writeFiles();
    close(io->poll_fd);
    delete p;
    return 0;
}

const snd_pcm_ioplug_callback_t callbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = onStart;
    c.stop = onStop;
    c.pointer = onPointer;
    c.transfer = onTransfer;
    c.close = onClose;
    c.prepare = onPrepare;
    c.poll_revents = onPollRevents;
    return c;
}();

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(gobbla_paced) {
    (void)root;
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    auto* p = new Paced;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0) continue;
        long v = 0;
        const char* s = nullptr;
        if (std::strcmp(id, "file") == 0 && snd_config_get_string(n, &s) == 0) p->file = s;
        else if (std::strcmp(id, "period") == 0 && snd_config_get_integer(n, &v) == 0) p->period = snd_pcm_uframes_t(v);
        else if (std::strcmp(id, "periods") == 0 && snd_config_get_integer(n, &v) == 0) p->periods = unsigned(v);
        else if (std::strcmp(id, "channels") == 0 && snd_config_get_integer(n, &v) == 0) p->channels = unsigned(v);
        else if (std::strcmp(id, "fail_after") == 0 && snd_config_get_integer(n, &v) == 0) p->failAfter = v;
        else if (std::strcmp(id, "busy") == 0 && snd_config_get_integer(n, &v) == 0 && v) {
            delete p;
            return -EBUSY;
        }
    }
    p->buffer = p->period * p->periods;

    const int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec tick{};
    tick.it_interval.tv_nsec = long(p->period * 1000000000ull / rate);
    tick.it_value = tick.it_interval;
    timerfd_settime(tfd, 0, &tick, nullptr);

    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "gobbla paced test device";
    p->io.callback = &callbacks;
    p->io.private_data = p;
    p->io.poll_fd = tfd;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;
    p->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0) {
        close(tfd);
        delete p;
        return err;
    }
    const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned formats[] = {SND_PCM_FORMAT_S16_LE};
    const unsigned bytes = unsigned(p->period * 2 * p->channels);
    if ((err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_CHANNELS, p->channels, p->channels)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_RATE, rate, rate)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, bytes, bytes)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIODS, p->periods, p->periods)) < 0) {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }
    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(gobbla_paced)

}  // extern "C"
