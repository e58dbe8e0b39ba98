#pragma once

#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/input_channel.h"

namespace kestrim::test {

// An input of one kind holding `pieces`, then its end. A pipe or socket is
// written from a thread, each piece once the reader has taken everything
// before it, so the reader meets the pieces one by one; a file holds them
// all from the start.
class TestInput {
public:
    TestInput(InputKind kind, std::vector<std::string> pieces) : channel_(kind) {
        if (kind == InputKind::RegularFile) {
            for (const auto& piece : pieces) channel_.write(piece);
            written_ = true;
            return;
        }
        writer_ = std::thread([this, pieces = std::move(pieces)] {
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (i > 0) waitUntilTaken();
                channel_.write(pieces[i]);
            }
            channel_.closeWriter();
            written_ = true;
        });
    }
    // A reader that stopped early leaves the writer nothing to wait for.
    ~TestInput() {
        readerStopped_ = true;
        while (!written_) {
            channel_.unread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (writer_.joinable()) writer_.join();
    }

    int readEnd() const { return channel_.readerEnd(); }
    // What the reader left, once every piece is written.
    std::string unread() {
        if (writer_.joinable()) writer_.join();
        return channel_.unread();
    }

private:
    void waitUntilTaken() {
        int waiting = 0;
        while (!readerStopped_ && ioctl(channel_.readerEnd(), FIONREAD, &waiting) == 0 && waiting > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    InputChannel channel_;
    std::atomic<bool> readerStopped_ = false;
    std::atomic<bool> written_ = false;
    std::thread writer_;
};

}  // namespace kestrim::test
