#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrim::bench {

// A process the benchmark runs and measures: its standard input, output and
// error are pipes the benchmark holds.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void write(const std::string& bytes);
    void closeInput();
    // Seconds of CPU the threads of the process now running have used so far.
    double cpuSeconds() const;
    // How the process ended and what it wrote to standard error, once it has
    // ended; nothing while it runs.
    std::optional<std::string> endReport();
    int out() const { return out_; }
    int err() const { return err_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

}  // namespace kestrim::bench
