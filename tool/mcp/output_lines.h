#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kestrim::tool::mcp {

// Lines written to a descriptor by a thread of their own, so that whoever
// has an answer ready (the reading thread, the runner) never waits on a
// client slow to read it.
//
// Threads: `post` from any; `waitForRoom` from the one that takes new
// requests, so a client that sends without reading is slowed down rather
// than buffered for without end. Lock order: the writer's lock alone; no
// write is made holding it.
class OutputLines {
public:
    // Bytes waiting beyond which new requests wait.
    static constexpr size_t kRoomBytes = 64u << 20;

    explicit OutputLines(int fd);
    // Writes what waits, unless the descriptor fails, then stops.
    ~OutputLines();
    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

    // Adds the line feed.
    void post(std::string line);
    // Waits while more than kRoomBytes wait; false once writing has failed.
    bool waitForRoom();
    bool failed() const;

private:
    void run();

    int fd_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    size_t waitingBytes_ = 0;
    bool failed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kestrim::tool::mcp
