#include "tool/mcp/output_lines.h"

#include <unistd.h>

#include <cerrno>

namespace kestrim::tool::mcp {
namespace {

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

OutputLines::OutputLines(int fd) : fd_(fd), thread_([this] { run(); }) {}

OutputLines::~OutputLines() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OutputLines::post(std::string line) {
    line += '\n';
    {
        std::lock_guard guard(lock_);
        if (failed_) return;
        waitingBytes_ += line.size();
        waiting_.push_back(std::move(line));
    }
    changed_.notify_all();
}

bool OutputLines::waitForRoom() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return failed_ || waitingBytes_ <= kRoomBytes; });
    return !failed_;
}

bool OutputLines::failed() const {
    std::lock_guard guard(lock_);
    return failed_;
}

void OutputLines::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        std::string line = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        const bool written = writeAll(fd_, line);
        lock.lock();
        waitingBytes_ -= line.size();
        if (!written) {
            failed_ = true;
            waiting_.clear();
            waitingBytes_ = 0;
        }
        changed_.notify_all();
    }
}

}  // namespace kestrim::tool::mcp
