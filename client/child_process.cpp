#include "client/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrim::client {
namespace {

using Clock = std::chrono::steady_clock;

// How long a child has between SIGTERM and SIGKILL.
constexpr auto kTerminationGrace = std::chrono::seconds(2);

// A pipe whose ends do not leak into other children (pipe2 is not portable).
bool makeCloseOnExecPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// posix_spawn's attributes and file actions, released on every way out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

}  // namespace

ChildProcess::ChildProcess(const AgentOptions& options) {
    if (options.agentPath.find('/') != std::string::npos && access(options.agentPath.c_str(), X_OK) != 0)
        throw AgentError("the agent was not found at " + options.agentPath +
                         " (build it with: cmake -S . -B build && cmake --build build)");
    UniqueFd childInput, childOutput;
    if (!makeCloseOnExecPipe(childInput, input_) || !makeCloseOnExecPipe(output_, childOutput))
        throw AgentError("cannot make pipes for the agent");

    std::vector<std::string> env = environmentWith(options.extraEnvironment);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, childInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, childOutput.get(), STDOUT_FILENO);
    if (options.detachStandardError)
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child starts with no signal blocked, and SIGPIPE as the system
    // has it, whatever this process does with them.
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &pipeSignal);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string path = options.agentPath;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawnp(&pid_, path.c_str(), &setup.actions, &setup.attributes, argv, envp.data()) != 0) {
        pid_ = -1;
        throw AgentError("cannot start the agent " + options.agentPath + " (is it built and on the path?)");
    }
}

ChildProcess::~ChildProcess() { terminate(); }

void ChildProcess::terminate() {
    if (pid_ <= 0 || exitStatus_) return;
    kill(pid_, SIGTERM);
    if (waitForExit(Clock::now() + kTerminationGrace)) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus_ = 128 + SIGKILL;
}

std::optional<int> ChildProcess::waitForExit(Clock::time_point deadline) {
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
