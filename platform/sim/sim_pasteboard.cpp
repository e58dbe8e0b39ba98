#include "platform/sim/sim_pasteboard.h"

namespace kestrim {

void SimPasteboard::setText(std::optional<std::string> text) {
    std::lock_guard guard(lock_);
    text_ = std::move(text);
}

std::optional<std::string> SimPasteboard::text() const {
    std::lock_guard guard(lock_);
    return text_;
}

void SimPasteboard::failWrites(bool fail) {
    std::lock_guard guard(lock_);
    failWrites_ = fail;
}

std::vector<std::string> SimPasteboard::operations() const {
    std::lock_guard guard(lock_);
    return operations_;
}

void SimPasteboard::clearRecords() {
    std::lock_guard guard(lock_);
    operations_.clear();
}

bool SimPasteboard::clear() {
    std::lock_guard guard(lock_);
    if (failWrites_) {
        operations_.push_back("clear failed");
        return false;
    }
    operations_.push_back("clear");
    text_.reset();
    return true;
}

bool SimPasteboard::writeText(std::string_view utf8) {
    std::lock_guard guard(lock_);
    const std::string described = "writeText " + std::to_string(utf8.size()) + " bytes";
    if (failWrites_) {
        operations_.push_back(described + " failed");
        return false;
    }
    operations_.push_back(described);
    text_ = std::string(utf8);
    return true;
}

std::optional<std::string> SimPasteboard::readText(size_t) {
    std::lock_guard guard(lock_);
    operations_.push_back("readText");
    return text_;
}

void SimPasteboard::handOver() {
    std::lock_guard guard(lock_);
    operations_.push_back("handOver");
}

}  // namespace kestrim
