#include "tests/wayland/sway_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/quiet_spawn.h"

namespace kestrim::test {
namespace {

constexpr const char* kTestUser = "kestrim-test";

int remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// SIGTERM until it ends, SIGKILL after 5 s.
void endProcess(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void makeTestUser() {
    if (getpwnam(kTestUser)) return;
    const std::string command =
        std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kTestUser + " 2>/dev/null";
    if (std::system(command.c_str()) != 0 && !getpwnam(kTestUser))
        throw std::runtime_error("cannot create the test user");
}

}  // namespace

SessionClient::~SessionClient() {
    if (!wait(std::chrono::milliseconds(0))) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(output_);
}

bool SessionClient::fill(std::chrono::steady_clock::time_point deadline) {
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, remaining(deadline)) <= 0) return false;
    char chunk[65536];
    const ssize_t n = read(output_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> SessionClient::nextLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

std::optional<int> SessionClient::wait(std::chrono::milliseconds timeout) {
    if (!status_) status_ = waitFor(pid_, timeout);
    return status_;
}

std::optional<std::string> SessionClient::readToEnd(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(deadline)) {
    }
    if (!wait(std::chrono::milliseconds(remaining(deadline)))) return std::nullopt;
    return std::exchange(buffer_, {});
}

SwaySession::SwaySession() {
    uid_ = getuid();
    gid_ = getgid();
    if (geteuid() == 0) {
        makeTestUser();
        const passwd* user = getpwnam(kTestUser);
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        switchUser_ = true;
    }
    char name[] = "/tmp/kestrim-sway.XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    directory_ = name;
    if (chown(name, uid_, gid_) != 0 || chmod(name, 0700) != 0) throw std::runtime_error("chown");
    std::ofstream(directory_ + "/config") << "output HEADLESS-1 mode 1280x720\n"
                                             "xwayland disable\n"
                                             "default_border none\n"
                                             "default_floating_border none\n"
                                             "focus_follows_mouse no\n";
    ipcSocket_ = directory_ + "/ipc.sock";
    const int log = open((directory_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    pid_ = spawn({"sway", "-c", directory_ + "/config"},
                 {"XDG_RUNTIME_DIR=" + directory_, "SWAYSOCK=" + ipcSocket_, "HOME=" + directory_}, log, log);
    close(log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && socket_.empty() &&
           !waitFor(pid_, std::chrono::milliseconds(20))) {
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            const std::string file = entry.path().filename();
            if (file.starts_with("wayland-") && !file.ends_with(".lock")) socket_ = file;
        }
    }
    if (socket_.empty()) {
        kill();
        std::filesystem::remove_all(directory_);
        throw std::runtime_error("sway did not start");
    }
}

SwaySession::~SwaySession() {
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void SwaySession::kill() {
    if (pid_ > 0) endProcess(pid_);
    pid_ = -1;
}

std::vector<std::string> SwaySession::environment() const {
    return {"XDG_RUNTIME_DIR=" + directory_, "WAYLAND_DISPLAY=" + socket_, "SWAYSOCK=" + ipcSocket_, "LANG=C.UTF-8",
            "HOME=" + directory_};
}

std::vector<std::string> SwaySession::launcher() const {
    if (!switchUser_) return {};
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups"};
}

std::string SwaySession::agentCommand(const std::string& agent) const {
    const std::string copy = install(agent);
    if (!switchUser_) return copy;
    const std::string script = directory_ + "/run-agent";
    std::ofstream(script) << "#!/bin/sh\nexec /usr/bin/setpriv --reuid=" << uid_ << " --regid=" << gid_
                          << " --clear-groups " << copy << "\n";
    if (chmod(script.c_str(), 0755) != 0) throw std::runtime_error("chmod");
    return script;
}

ChildOptions SwaySession::agentOptions() const {
    ChildOptions options;
    options.environment = environment();
    options.unsetDisplay = true;
    return options;
}

std::string SwaySession::install(const std::string& binary) const {
    const std::string copy = directory_ + "/" + std::filesystem::path(binary).filename().string();
    std::filesystem::copy_file(binary, copy, std::filesystem::copy_options::overwrite_existing);
    if (chown(copy.c_str(), uid_, gid_) != 0 || chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("chown");
    return copy;
}

// Through env, so that the client sees the session's environment alone
// (no DISPLAY, no root's HOME) and is found on PATH.
pid_t SwaySession::spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                         int output, int errors) const {
    std::vector<std::string> words = launcher();
    words.insert(words.end(), {"/usr/bin/env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "WLR_BACKENDS=headless",
                               "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
    words.insert(words.end(), environment.begin(), environment.end());
    words.insert(words.end(), command.begin(), command.end());
    return spawnQuietly(std::move(words), output, errors);
}

std::unique_ptr<SessionClient> SwaySession::start(const std::vector<std::string>& argv) const {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = spawn(argv, environment(), fds[1], -1);
    close(fds[1]);
    return std::make_unique<SessionClient>(pid, fds[0]);
}

std::optional<std::string> SwaySession::run(const std::vector<std::string>& argv,
                                            std::chrono::milliseconds timeout) const {
    return start(argv)->readToEnd(timeout);
}

bool SwaySession::waitForFocus(const std::string& appId, std::chrono::milliseconds timeout) const {
    // The tree is JSON; python3 finds the focused node in it.
    const std::string finder =
        "import json,sys\n"
        "def walk(n):\n"
        "  if n.get('focused'): print(n.get('app_id'))\n"
        "  for c in n.get('nodes', []) + n.get('floating_nodes', []): walk(c)\n"
        "walk(json.load(sys.stdin))\n";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto focused = run({"sh", "-c", "swaymsg -t get_tree -r | python3 -c \"$0\"", finder});
        if (focused && *focused == appId + "\n") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace kestrim::test
