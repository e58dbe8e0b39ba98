#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

namespace kestrim::test {

// An X client run as a child process on a test's server: standard input
// given, standard output read (standard error is dropped). Killed, with
// whatever it started, when the object goes while it still runs.
class XClient {
public:
    XClient(const std::vector<std::string>& argv, const Xvfb& server);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    void write(std::string_view bytes);
    void closeInput();
    // The next line of output without its line feed, or nothing at its end or
    // when time runs out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Everything up to the end of output.
    std::string readAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The exit status (0..255), or nothing when it did not end in time or was killed.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool ended_ = false;
    bool outputEnded_ = false;
    std::optional<int> status_;
    std::string buffer_;
};

struct XClientResult {
    std::optional<int> status;
    std::string output;
};

// Runs a client to its end with `input` on its standard input.
XClientResult runXClient(const std::vector<std::string>& argv, const Xvfb& server, std::string_view input = {});

}  // namespace kestrim::test
