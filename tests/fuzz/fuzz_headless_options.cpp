// gobbla-headless's option parser on any arguments (the input split at NUL
// bytes): it never fails but with a short message of printable bytes; what
// it accepts is within range; and "--name=value" means what "--name value"
// does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/headless/options.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_headless_options: %s\n", what);
    std::abort();
}

struct Result {
    std::string error;
    programs::headless::Options options;
    bool operator==(const Result& o) const {
        return error == o.error && options.keys == o.options.keys &&
               options.frames == o.options.frames && options.maxMs == o.options.maxMs &&
               options.settings == o.options.settings && options.cast == o.options.cast &&
               options.help == o.options.help;
    }
};

Result parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"gobbla-headless"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    Result r;
    r.error = programs::headless::parseOptions(static_cast<int>(argv.size()), argv.data(), r.options);
    return r;
}

bool takesValue(const std::string& name) {
    return name == "--keys" || name == "--frames" || name == "--max-ms" || name == "--set" ||
           name == "--cast";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const Result r = parse(args);

    if (!r.error.empty()) {
        check(r.error.size() < 300, "a long message");
        for (char c : r.error) {
            const unsigned char b = static_cast<unsigned char>(c);
            check(b >= 0x20 && b < 0x7F, "a raw byte in the message");
        }
    } else if (!r.options.help) {
        for (const auto& [variable, value] : r.options.settings)
            check(value >= 0 && value <= programs::headless::mostFor(variable), "a setting out of range");
    }

    // The joined form, split: the same result, message included. Only an
    // option is split, never the value of one ("--keys --set=x" names a file).
    std::vector<std::string> spaced;
    bool value = false;
    for (const std::string& a : args) {
        const std::size_t eq = a.find('=');
        if (!value && a.rfind("--", 0) == 0 && eq != std::string::npos && takesValue(a.substr(0, eq))) {
            spaced.push_back(a.substr(0, eq));
            spaced.push_back(a.substr(eq + 1));
        } else {
            spaced.push_back(a);
            value = !value && takesValue(a);
            continue;
        }
        value = false;
    }
    check(parse(spaced) == r, "--name=value and --name value differ");
    return 0;
}
