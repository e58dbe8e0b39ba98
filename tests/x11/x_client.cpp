#include "tests/x11/x_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/input_channel.h"

namespace kestrim::test {
namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

XClient::XClient(const std::vector<std::string>& argv, const Xvfb& server) {
    ignoreBrokenPipes();
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string display = server.display();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        ::signal(SIGPIPE, SIG_DFL);
        execvp(args[0], args.data());
        _exit(127);
    }
    setpgid(pid_, pid_);  // either side may be first
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

// A client still running goes with its whole group: a shell's loop leaves
// no command of it running against a display number that the next server
// may take. What an ended one left behind stays (xclip serving what it
// was given).
XClient::~XClient() {
    if (!ended_) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    closeInput();
    close(out_);
}

void XClient::write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to X client failed");
        done += static_cast<size_t>(n);
    }
}

void XClient::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool XClient::fill(std::chrono::steady_clock::time_point deadline) {
    if (outputEnded_) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, remainingMs(deadline)) <= 0) return false;
    char chunk[65536];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n == 0) outputEnded_ = true;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> XClient::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos)
        if (!fill(deadline)) return std::nullopt;
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
}

// A client that leaves a child in the background (as xclip -i does) keeps
// the output open after it exits: its exit then ends the output too.
std::string XClient::readAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fill(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)))) continue;
        if (outputEnded_) break;
        if (wait(std::chrono::milliseconds(0))) {
            while (fill(std::chrono::steady_clock::now())) {
            }
            break;
        }
    }
    return std::exchange(buffer_, {});
}

std::optional<int> XClient::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (ended_) return status_;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

XClientResult runXClient(const std::vector<std::string>& argv, const Xvfb& server, std::string_view input) {
    XClient client(argv, server);
    client.write(input);
    client.closeInput();
    XClientResult result;
    result.output = client.readAll();
    result.status = client.wait();
    return result;
}

}  // namespace kestrim::test
