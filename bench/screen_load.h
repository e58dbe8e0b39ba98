#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/child.h"

namespace kestrim::bench {

// What changes on the screen.
enum class Workload {
    FullScreen,    // a terminal scrolling a file listing over most of the screen, a patterned window gliding across it
    SmallRegion,   // a 300x40 region repainted 60 times a second, the rest still
    TerminalText,  // an 80x24 terminal printing lines
};

const char* workloadName(Workload workload);

// A screen that changes all the time, in the way the workload says.
class ScreenLoad {
public:
    explicit ScreenLoad(const std::string& display, Workload workload = Workload::FullScreen);
    ~ScreenLoad();  // stops it; the screen is static afterwards

private:
    void glide(const std::string& display);
    void repaintRegion(const std::string& display);

    std::unique_ptr<Child> terminal_;
    std::atomic<bool> running_{true};
    std::thread glider_;
};

}  // namespace kestrim::bench
