#include "bench/child.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kestrim::bench {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execvpe(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

// Its output is closed first: a child blocked writing to a pipe nobody reads
// would never get to its signal.
Child::~Child() {
    closeInput();
    close(out_);
    close(err_);
    if (pid_ < 0) return;
    kill(pid_, SIGTERM);
    for (int waited = 0; waitpid(pid_, nullptr, WNOHANG) == 0; ++waited) {
        if (waited == 200) kill(pid_, SIGKILL);
        usleep(10000);
    }
}

void Child::write(const std::string& bytes) {
    if (::write(in_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write to child");
}

void Child::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

std::optional<std::string> Child::endReport() {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    std::string report = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                           : "signal " + std::to_string(WTERMSIG(status));
    char buffer[4096];
    fcntl(err_, F_SETFL, O_NONBLOCK);
    const ssize_t n = read(err_, buffer, sizeof buffer);
    if (n > 0) report += ", standard error: " + std::string(buffer, static_cast<size_t>(n));
    pid_ = -1;
    return report;
}

// The scheduler's nanoseconds of each thread: the process's ticks would
// round a window's CPU to 10 ms.
double Child::cpuSeconds() const {
    unsigned long long nanoseconds = 0;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code gone;  // a process already reaped has used nothing more
    for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long onCpu = 0;
        if (schedstat >> onCpu) nanoseconds += onCpu;
    }
    return static_cast<double>(nanoseconds) / 1e9;
}

}  // namespace kestrim::bench
