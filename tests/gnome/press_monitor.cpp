#include "tests/gnome/press_monitor.h"

#include <sstream>
#include <stdexcept>

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// What each call presses or releases, by the name dbus-monitor prints.
const std::map<std::string, std::string> kPressKinds{
    {"NotifyPointerButton", "button"},
    {"NotifyKeyboardKeycode", "keycode"},
    {"NotifyKeyboardKeysym", "keysym"},
};

// `key=value` out of one of dbus-monitor's header lines.
std::string field(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const auto start = at + key.size() + 2;
    return line.substr(start, line.find_first_of(" ;", start) - start);
}

}  // namespace

PressMonitor::PressMonitor(const GnomeSession& session)
    : monitor_(session.start({"dbus-monitor", "--session",
                              "type='method_call',interface='org.gnome.Mutter.RemoteDesktop.Session'"})) {
    // It says it is listening with the bus's NameAcquired signal, sent to it alone.
    const auto first = monitor_->nextLine();
    if (!first || first->find("member=NameAcquired") == std::string::npos)
        throw std::runtime_error("dbus-monitor did not start");
}

bool PressMonitor::read(std::chrono::milliseconds timeout) {
    auto line = monitor_->nextLine(timeout);
    if (!line) return false;
    do take(*line);
    while ((line = monitor_->nextLine(0ms)));
    return true;
}

// A call's header line, then one line for each argument: the code, then
// whether it is pressed.
void PressMonitor::take(const std::string& line) {
    if (line.starts_with("method call ")) {
        caller_ = field(line, "sender");
        method_ = field(line, "member");
        code_.reset();
        return;
    }
    const auto kind = kPressKinds.find(method_);
    if (kind == kPressKinds.end()) return;
    std::istringstream words(line);
    std::string type, value;
    words >> type >> value;
    if (!code_) {
        code_ = static_cast<uint32_t>(std::stoul(value));
        return;
    }
    if (!held_.contains(caller_)) callers_.push_back(caller_);
    const std::string key = kind->second + " " + std::to_string(*code_);
    if (value == "true")
        held_[caller_].insert(key);
    else
        held_[caller_].erase(key);
    method_.clear();
}

std::optional<std::string> PressMonitor::nextCaller(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (callers_.size() <= callersTaken_ && std::chrono::steady_clock::now() < deadline)
        read(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    if (callers_.size() <= callersTaken_) return std::nullopt;
    return callers_[callersTaken_++];
}

std::set<std::string> PressMonitor::held(const std::string& caller) {
    while (read(0ms)) {
    }
    const auto it = held_.find(caller);
    return it == held_.end() ? std::set<std::string>{} : it->second;
}

bool PressMonitor::waitUntil(const std::string& caller,
                             const std::function<bool(const std::set<std::string>&)>& wanted,
                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!wanted(held(caller))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        read(left);
    }
    return true;
}

}  // namespace kestrim::test
