#include "tests/gnome/gnome_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/quiet_spawn.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "PATH=/usr/local/bin:/usr/bin:/bin";

bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// The processes whose session `leader` leads, it excepted.
std::vector<pid_t> sessionMembers(pid_t leader) {
    std::vector<pid_t> members;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // pid (comm) state ppid pgrp session ...: comm may hold spaces.
        const std::string stat = readFile(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long parent = 0, group = 0, session = 0;
        fields >> state >> parent >> group >> session;
        const pid_t pid = std::stoi(name);
        if (session == leader && pid != leader && state != "Z") members.push_back(pid);
    }
    return members;
}

bool running(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close + 2, 1, "Z") != 0;
}

// Asks the bus at `address` whether `name` has an owner.
bool owned(const std::string& address, const std::string& name) {
    const std::string command = "dbus-send --bus='" + address +
                                "' --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.NameHasOwner string:" +
                                name + " 2>/dev/null";
    FILE* reply = popen(command.c_str(), "r");
    if (!reply) return false;
    char buffer[256] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, reply);
    pclose(reply);
    return std::string_view(buffer, n).find("true") != std::string_view::npos;
}

}  // namespace

GnomeSession::GnomeSession(Compositor compositor) {
    char name[] = "/tmp/kestrim-gnome.XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
    directory_ = name;
    chmod(name, 0700);
    display_ = "kestrim-" + directory_.substr(directory_.rfind('.') + 1);
    const std::string d = directory_;
    std::ofstream script(d + "/session.sh");
    script << "cd " << d << "\n"
           << "export XDG_RUNTIME_DIR=" << d << " HOME=" << d << " GSETTINGS_BACKEND=memory LANG=C.UTF-8\n";
    if (compositor == Compositor::GnomeShell) {
        // gnome-shell asks logind on the system bus: a private bus answers that it is not there.
        script << "dbus-daemon --session --address=unix:path=" << d << "/system-bus --nofork --nopidfile >" << d
               << "/system-bus.log 2>&1 &\n"
               << "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=" << d << "/system-bus\n";
    }
    script << "pipewire >" << d << "/pipewire.log 2>&1 &\n"
           << "wireplumber >" << d << "/wireplumber.log 2>&1 &\n"
           << (compositor == Compositor::GnomeShell ? "gnome-shell" : "mutter")
           << " --headless --virtual-monitor 1280x720 --no-x11 --wayland-display " << display_ << " >" << d
           << "/compositor.log 2>&1 &\n"
           << "echo $! >" << d << "/compositor.pid\n"
           << "echo \"$DBUS_SESSION_BUS_ADDRESS\" >" << d << "/bus.new && mv " << d << "/bus.new " << d << "/bus\n"
           << "wait\n";
    script.close();
    leader_ = fork();
    if (leader_ < 0) throw std::runtime_error("fork");
    if (leader_ == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2}) dup2(null, fd);
        execl("/usr/bin/env", "env", "-i", kPath, "/usr/bin/dbus-run-session", "--", "/bin/sh",
              (d + "/session.sh").c_str(), nullptr);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto ready = [&] {
        if (bus_.empty() && exists(d + "/bus")) {
            bus_ = readFile(d + "/bus");
            if (!bus_.empty() && bus_.back() == '\n') bus_.pop_back();
        }
        return !bus_.empty() && exists(d + "/" + display_) && exists(d + "/pipewire-0") &&
               owned(bus_, "org.gnome.Mutter.ScreenCast") && owned(bus_, "org.gnome.Mutter.RemoteDesktop");
    };
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline || waitpid(leader_, nullptr, WNOHANG) == leader_) {
            stop();
            throw std::runtime_error("the GNOME session did not start: " + readFile(d + "/compositor.log"));
        }
        std::this_thread::sleep_for(20ms);
    }
    run({"dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"});
}

GnomeSession::~GnomeSession() { stop(); }

void GnomeSession::stop() {
    if (leader_ > 0) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (int signo = SIGTERM;; signo = std::chrono::steady_clock::now() < deadline ? SIGTERM : SIGKILL) {
            const auto members = sessionMembers(leader_);
            if (members.empty()) break;
            for (pid_t pid : members) ::kill(pid, signo);
            std::this_thread::sleep_for(20ms);
        }
        ::kill(leader_, SIGKILL);
        waitpid(leader_, nullptr, 0);
        leader_ = -1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::vector<std::string> GnomeSession::environment() const {
    return {"XDG_RUNTIME_DIR=" + directory_, "WAYLAND_DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + bus_,
            "HOME=" + directory_,            "GSETTINGS_BACKEND=memory",   "LANG=C.UTF-8",
            "GDK_BACKEND=wayland"};
}

std::string GnomeSession::agentCommand(const std::string& agent, const std::vector<std::string>& changes) const {
    static int scripts = 0;
    const std::string path = directory_ + "/run-agent-" + std::to_string(++scripts);
    std::ofstream script(path);
    script << "#!/bin/sh\nunset DISPLAY\n";
    for (const auto& entries : {environment(), changes}) {
        for (const std::string& entry : entries) {
            const auto equals = entry.find('=');
            if (equals == std::string::npos)
                script << "unset " << entry << "\n";
            else
                script << "export " << entry.substr(0, equals) << "='" << entry.substr(equals + 1) << "'\n";
        }
    }
    script << "exec '" << agent << "'\n";
    script.close();
    chmod(path.c_str(), 0755);
    return path;
}

// Through env, so that the client sees the session's environment alone.
pid_t GnomeSession::spawn(const std::vector<std::string>& command, int output) const {
    std::vector<std::string> words{"/usr/bin/env", "-i", kPath};
    for (const auto& entry : environment()) words.push_back(entry);
    words.insert(words.end(), command.begin(), command.end());
    return spawnQuietly(std::move(words), output);
}

std::unique_ptr<SessionClient> GnomeSession::start(const std::vector<std::string>& argv) const {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = spawn(argv, fds[1]);
    close(fds[1]);
    return std::make_unique<SessionClient>(pid, fds[0]);
}

std::optional<std::string> GnomeSession::run(const std::vector<std::string>& argv,
                                             std::chrono::milliseconds timeout) const {
    return start(argv)->readToEnd(timeout);
}

void GnomeSession::killCompositor() {
    const pid_t pid = std::stoi(readFile(directory_ + "/compositor.pid"));
    ::kill(pid, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (running(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

}  // namespace kestrim::test
