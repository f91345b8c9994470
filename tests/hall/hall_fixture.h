// A hall in this process, on 127.0.0.1 at a port the system picks, over a
// table in memory and checks the test gives; and an HTTP client for it.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "programs/hall/server.h"

namespace hall_test {

using programs::hall::Added;
using programs::hall::Entry;
using programs::hall::NewEntry;
using programs::hall::Page;

// The table as the store's interface promises it, in memory.
class MemoryStore : public programs::hall::Store {
public:
    Added add(const NewEntry& game) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (unavailable) throw programs::hall::StoreUnavailable("gone");
        for (auto& [id, row] : rows_)
            if (row.game.digest == game.digest) return {withRank(row.entry), false};
        Row row{{}, game, std::nullopt};
        row.entry = {static_cast<std::int64_t>(rows_.size()) + 1, game.name, game.score, game.level, game.lengthMs,
                     "2027-01-02T18:30:00Z", 0};
        rows_[row.entry.id] = row;
        return {withRank(row.entry), true};
    }
    std::optional<Entry> entry(std::int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = rows_.find(id);
        if (it == rows_.end()) return std::nullopt;
        return withRank(it->second.entry);
    }
    std::optional<std::string> recording(std::int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = rows_.find(id);
        if (it == rows_.end()) return std::nullopt;
        return it->second.game.recording;
    }
    std::optional<std::string> cast(std::int64_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = rows_.find(id);
        if (it == rows_.end()) return std::nullopt;
        return it->second.cast;
    }
    void keepCast(std::int64_t id, const std::string& cast) override {
        std::lock_guard<std::mutex> lock(mutex_);
        rows_.at(id).cast = cast;
    }
    Page page(std::int64_t offset, std::int64_t limit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Entry> all;
        for (auto& [id, row] : rows_) all.push_back(withRank(row.entry));
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
        Page p{static_cast<std::int64_t>(all.size()), {}};
        for (std::int64_t i = offset; i < offset + limit && i < p.total; ++i) p.entries.push_back(all[static_cast<std::size_t>(i)]);
        return p;
    }
    void ping() override {
        if (unavailable) throw programs::hall::StoreUnavailable("gone");
    }
    bool unavailable = false;

private:
    struct Row {
        Entry entry;
        NewEntry game;
        std::optional<std::string> cast;
    };
    Entry withRank(Entry e) const {
        e.rank = 1;
        for (auto& [id, row] : rows_)
            if (row.entry.score > e.score || (row.entry.score == e.score && row.entry.id < e.id)) ++e.rank;
        return e;
    }
    std::mutex mutex_;  // the server's threads share a store
    std::map<std::int64_t, Row> rows_;
};

// The server on a thread of its own, stopped and joined when it goes.
class LiveHall {
public:
    LiveHall(programs::hall::Store& store, programs::hall::HallConfig config, programs::hall::Checks checks)
        : server_(store, withPortZero(std::move(config)), std::move(checks)), thread_([this] { server_.run(); }) {}
    ~LiveHall() {
        server_.stop();
        thread_.join();
    }
    int port() const { return server_.port(); }
    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port());
        c->set_read_timeout(30);
        c->set_connection_timeout(5);
        return c;
    }

private:
    static programs::hall::HallConfig withPortZero(programs::hall::HallConfig c) {
        c.host = "127.0.0.1";
        c.port = 0;
        return c;
    }
    programs::hall::Server server_;
    std::thread thread_;
};

inline nlohmann::json game(const std::string& name, const std::string& recording) {
    return {{"name", name}, {"recording", recording}};
}

}  // namespace hall_test
