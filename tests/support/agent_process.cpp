#include "tests/support/agent_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "core/base64.h"

extern char** environ;

namespace kestrim::test {
namespace {

int remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

AgentProcess::AgentProcess(const std::string& path, ChildOptions options, StandardInput input)
    : input_(input.kind) {
    int out[2], err[2], log[2] = {-1, -1};
    if (input.kind == InputKind::RegularFile) input_.write(input.initial);
    makeCloseOnExecPipe(out);
    makeCloseOnExecPipe(err);
    if (options.eventLog) makeCloseOnExecPipe(log);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (options.unsetDisplay && std::string_view(*e).starts_with("DISPLAY=")) continue;
        env.emplace_back(*e);
    }
    for (auto& e : options.environment) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        dup2(input_.readerEnd(), 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (options.eventLog) dup2(log[1], 3);
        for (int fd : options.closedDescriptors) close(fd);
        if (options.nonBlockingInput) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
        if (options.nonBlockingOutput) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execve(path.c_str(), argv, envp.data());
        _exit(127);
    }
    if (!input.inspect) input_.closeReader();
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (options.eventLog) {
        close(log[1]);
        log_ = log[0];
    }
    if (input.kind != InputKind::RegularFile) write(input.initial);
}

AgentProcess::~AgentProcess() {
    if (!status_) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    for (int fd : {out_, err_, log_})
        if (fd >= 0) close(fd);
}

void AgentProcess::write(std::string_view bytes) {
    if (!input_.write(bytes)) throw std::runtime_error("write to agent failed");
}

void AgentProcess::closeInput() { input_.closeWriter(); }

void AgentProcess::closeOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

void AgentProcess::signal(int signo) { kill(pid_, signo); }

bool AgentProcess::outputPending(std::chrono::milliseconds timeout) {
    pollfd p{out_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

std::string AgentProcess::unreadInput() { return input_.unread(); }

bool AgentProcess::fill(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, remaining(deadline)) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<client::AgentPacket> AgentProcess::nextPacket(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto packet = decoder_.next()) return packet;
        std::string chunk;
        if (out_ < 0 || !fill(out_, chunk, deadline)) return std::nullopt;
        decoder_.feed(std::span(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()));
    }
}

std::optional<std::string> AgentProcess::nextText(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto packet = nextPacket(std::chrono::milliseconds(remaining(deadline)))) {
        if (auto* text = std::get_if<client::TextLine>(&*packet)) return text->text;
    }
    return std::nullopt;
}

bool AgentProcess::skipAnnouncements() {
    for (int i = 0; i < 3; ++i)
        if (!nextText()) return false;
    return true;
}

std::vector<std::string> AgentProcess::announcements() {
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) lines.push_back(nextText().value_or("<none>"));
    return lines;
}

std::optional<client::VideoFrame> AgentProcess::nextFrame(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto packet = nextPacket(std::chrono::milliseconds(remaining(deadline)))) {
        if (auto* frame = std::get_if<client::VideoFrame>(&*packet)) return std::move(*frame);
    }
    return std::nullopt;
}

std::optional<client::VideoFrame> AgentProcess::frameAnswering(uint16_t number, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (auto frame = nextFrame(std::chrono::milliseconds(remaining(deadline)))) {
        if (frame->answerNumber == number) return frame;
        if (frame->answerNumber != 0) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> AgentProcess::clipboardText(std::chrono::milliseconds timeout) {
    writeLine("CLIP_GET");
    const auto line = nextText(timeout);
    if (!line || !line->starts_with("CLIP|")) return std::nullopt;
    return base64::decode(std::string_view(*line).substr(5));
}

std::string AgentProcess::finishAndDescribeEnd() {
    closeInput();
    readToEnd();
    const auto status = wait();
    if (!status) return "still running";
    const std::string errors = standardError();
    if (!exitedCleanly(status)) {
        const std::string end = WIFEXITED(*status) ? "exit status " + std::to_string(WEXITSTATUS(*status))
                                                   : "killed by signal " + std::to_string(WTERMSIG(*status));
        return errors.empty() ? end : end + ", standard error: " + errors;
    }
    return errors.empty() ? kCleanEnd : "standard error: " + errors;
}

std::vector<client::AgentPacket> AgentProcess::readToEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<client::AgentPacket> packets;
    while (auto packet = nextPacket(std::chrono::milliseconds(remaining(deadline))))
        packets.push_back(std::move(*packet));
    return packets;
}

std::vector<std::string> AgentProcess::eventLog(size_t count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto lines = [&] {
        std::vector<std::string> out;
        size_t start = 0, end;
        while ((end = logBuffer_.find('\n', start)) != std::string::npos) {
            out.push_back(logBuffer_.substr(start, end - start));
            start = end + 1;
        }
        return out;
    };
    while (lines().size() < count && fill(log_, logBuffer_, deadline)) {
    }
    // Whatever else arrives without waiting.
    while (fill(log_, logBuffer_, std::chrono::steady_clock::now())) {
    }
    return lines();
}

std::optional<int> AgentProcess::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string AgentProcess::standardError() {
    std::string text;
    while (fill(err_, text, std::chrono::steady_clock::now())) {
    }
    return text;
}

bool exitedCleanly(std::optional<int> status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace kestrim::test
