#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/child.h"

namespace kestrim::bench {

// A screen that changes all the time: a terminal scrolling a file listing
// over most of the screen and a patterned window gliding across it.
class ScreenLoad {
public:
    explicit ScreenLoad(const std::string& display);
    ~ScreenLoad();  // stops both; the screen is static afterwards

private:
    void glide(const std::string& display);

    std::unique_ptr<Child> terminal_;
    std::atomic<bool> running_{true};
    std::thread glider_;
};

}  // namespace kestrim::bench
