#include "programs/hall/client.h"

#include <httplib.h>

#include <cstdio>
#include <utility>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace programs::hall {
namespace {

using nlohmann::json;

// A recording is a few hundred kilobytes at most; anything far larger is
// no recording, and the hall would refuse it anyway.
constexpr std::size_t kMostFileBytes = 64u << 20;

std::optional<std::string> readRecording(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMostFileBytes) return std::nullopt;
    }
    if (in.bad()) return std::nullopt;
    return text;
}

// The hall's scheme, host and port, and the path it is served under
// ("https://example.org/hall/" is "https://example.org" and "/hall").
std::pair<std::string, std::string> splitUrl(const std::string& url) {
    const auto scheme = url.find("://");
    const auto path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path == std::string::npos) return {url, ""};
    std::string prefix = url.substr(path);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    return {url.substr(0, path), prefix};
}

}  // namespace

int submit(const std::string& url, const std::string& name, std::optional<long long> claim, const std::string& file) {
    const std::optional<std::string> recording = readRecording(file);
    if (!recording) {
        std::fprintf(stderr, "gobbla-hall: cannot read the recording '%s' (or it is larger than %zu bytes)\n", file.c_str(),
                     kMostFileBytes);
        return kSubmitNotSent;
    }
    json body = {{"name", name}, {"recording", *recording}};
    if (claim) body["score"] = *claim;
    const auto [origin, prefix] = splitUrl(url);
    httplib::Client client(origin);
    if (!client.is_valid()) {
        std::fprintf(stderr, "gobbla-hall: '%s' is not a hall's address (http://HOST:PORT)\n", url.c_str());
        return kSubmitNotSent;
    }
    // The hall answers once it has replayed the game, which may wait its
    // turn: longer than any read timeout of the library's own.
    client.set_connection_timeout(10);
    client.set_read_timeout(180);
    const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
    const httplib::Result res = client.Post((prefix + "/api/games").c_str(), text, "application/json; charset=utf-8");
    if (!res) {
        std::fprintf(stderr, "gobbla-hall: cannot reach the hall at %s: %s\n", url.c_str(), httplib::to_string(res.error()).c_str());
        return kSubmitNotSent;
    }
    const json answer = json::parse(res->body, nullptr, false);
    if (!answer.is_object()) {
        std::fprintf(stderr, "gobbla-hall: the hall at %s answered %d without JSON\n", url.c_str(), res->status);
        return kSubmitNotSent;
    }
    if (res->status == 200 || res->status == 201) {
        std::printf("%s as game %s: rank %s, score %s, level %s\n", res->status == 201 ? "Entered" : "Already in the hall",
                    answer.value("id", json()).dump().c_str(), answer.value("rank", json()).dump().c_str(),
                    answer.value("score", json()).dump().c_str(), answer.value("level", json()).dump().c_str());
        return kSubmitEntered;
    }
    std::string why = answer.value("error", std::string("no reason given"));
    if (answer.contains("score")) why += " (the replay reached score " + answer["score"].dump() + ", level " + answer.value("level", json()).dump() + ")";
    if (res->has_header("Retry-After")) why += "; try again in " + res->get_header_value("Retry-After") + " s";
    for (char& c : why)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';  // the hall's words, never a terminal's sequence
    std::fprintf(stderr, "gobbla-hall: the hall refused the game (%d): %s\n", res->status, why.c_str());
    return kSubmitRefused;
}

}  // namespace programs::hall
