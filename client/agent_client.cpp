#include "client/agent_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <thread>

extern char** environ;

namespace kestrim::client {
namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool parseFlag(const std::string& line, std::string_view prefix) {
    if (line == std::string(prefix) + "1") return true;
    if (line == std::string(prefix) + "0") return false;
    throw AgentError("unexpected announcement \"" + line + "\" (expected " + std::string(prefix) + "0 or 1)");
}

int parseSize(std::string_view text, const std::string& line) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0)
        throw AgentError("unexpected announcement \"" + line + "\" (expected READY|width|height)");
    return value;
}

// A pipe whose ends do not leak into other children (pipe2 is not portable).
bool makeCloseOnExecPipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
}

}  // namespace

Announcement parseAnnouncement(const std::string& screen, const std::string& accessibility,
                               const std::string& ready) {
    Announcement a;
    a.screenRecording = parseFlag(screen, "PERM|SCREEN=");
    a.accessibility = parseFlag(accessibility, "PERM|AX=");
    const std::string_view r = ready;
    const size_t bar = r.find('|', 6);
    if (!r.starts_with("READY|") || bar == std::string_view::npos)
        throw AgentError("unexpected announcement \"" + ready + "\" (expected READY|width|height)");
    a.displayWidth = parseSize(r.substr(6, bar - 6), ready);
    a.displayHeight = parseSize(r.substr(bar + 1), ready);
    return a;
}

AgentClient::AgentClient(AgentOptions options) {
    if (options.agentPath.find('/') != std::string::npos && access(options.agentPath.c_str(), X_OK) != 0)
        throw AgentError("the agent was not found at " + options.agentPath +
                         " (build it with: cmake -S . -B build && cmake --build build)");
    int in[2], out[2];
    if (!makeCloseOnExecPipe(in) || !makeCloseOnExecPipe(out)) throw AgentError("cannot make pipes for the agent");

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), options.extraEnvironment.begin(), options.extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (options.detachStandardError)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {options.agentPath.data(), nullptr};
    const int spawned = posix_spawnp(&pid_, options.agentPath.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (spawned != 0) {
        close(input_);
        close(output_);
        pid_ = -1;
        throw AgentError("cannot start the agent " + options.agentPath + " (is it built and on the path?)");
    }
    readAnnouncement(Clock::now() + options.startupTimeout);
}

AgentClient::~AgentClient() {
    if (pid_ > 0 && !exitStatus_ && !finish(std::chrono::milliseconds(3000))) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
}

void AgentClient::readAnnouncement(Clock::time_point deadline) {
    std::string lines[3];
    for (auto& line : lines) {
        auto text = nextText(std::chrono::milliseconds(millisecondsUntil(deadline)));
        if (!text) {
            throw AgentError(outputEnded_ ? "the agent ended before announcing itself"
                                          : "the agent did not announce itself in time");
        }
        line = *text;
    }
    announcement_ = parseAnnouncement(lines[0], lines[1], lines[2]);
}

void AgentClient::send(const CommandLine& command) {
    const std::string line = command.text() + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(input_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw AgentError("the agent no longer reads its input");
        done += static_cast<size_t>(n);
    }
}

bool AgentClient::receive(Clock::time_point deadline) {
    for (;;) {
        if (outputEnded_) return false;
        pollfd p{output_, POLLIN, 0};
        const int ready = poll(&p, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        uint8_t buffer[65536];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            outputEnded_ = true;
            if (decoder_.pendingBytes() > 0) throw MalformedStream("the agent's output ended inside a packet");
            return false;
        }
        decoder_.feed(std::span(buffer, static_cast<size_t>(n)));
        return true;
    }
}

std::optional<AgentPacket> AgentClient::nextPacket(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (auto packet = decoder_.next()) return packet;
    } while (receive(deadline));
    return std::nullopt;
}

std::optional<FramedPacket> AgentClient::nextFramedPacket(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (auto packet = decoder_.nextFramed()) return packet;
    } while (receive(deadline));
    return std::nullopt;
}

std::optional<std::string> AgentClient::nextText(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto packet = nextPacket(std::chrono::milliseconds(millisecondsUntil(deadline)))) {
        if (auto* text = std::get_if<TextLine>(&*packet)) return text->text;
    }
    return std::nullopt;
}

std::optional<int> AgentClient::finish(std::chrono::milliseconds timeout) {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
    const auto deadline = Clock::now() + timeout;
    while (!exitStatus_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return exitStatus_;
}

}  // namespace kestrim::client
