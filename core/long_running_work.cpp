#include "core/long_running_work.h"

#include <thread>

namespace kestrim {

void startLongRunningWork(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace kestrim
