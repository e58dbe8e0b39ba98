#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrim::test {

// A private X server for one test: started on a free display number, killed
// when the object goes.
class Xvfb {
public:
    // `extraArguments` go to the server as they are (e.g. "-extension", "DAMAGE").
    Xvfb(int width, int height, const std::vector<std::string>& extraArguments = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }  // e.g. ":5"
    std::string environment() const { return "DISPLAY=" + display_; }
    void kill();
    // From now on, kill() ends the server at once, as a crash would, in the
    // middle of whatever request it serves (by default it finishes its
    // work first).
    void killAbruptly() { abruptly_ = true; }

private:
    pid_t pid_ = -1;
    bool abruptly_ = false;
    std::string display_;
};

}  // namespace kestrim::test
