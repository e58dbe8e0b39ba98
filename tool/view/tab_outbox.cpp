#include "tool/view/tab_outbox.h"

#include <utility>

namespace kestrim::tool::view {

void TabOutbox::control(std::string text) {
    control_.push_back(std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end()));
}

std::optional<TabOutbox::Message> TabOutbox::nextControl() {
    if (control_.empty()) return std::nullopt;
    Message message{std::move(control_.front()), true};
    control_.pop_front();
    return message;
}

std::optional<TabOutbox::Message> TabOutbox::next() {
    if (auto message = nextControl()) return message;
    if (auto frame = flow_.take()) return Message{patcher_.next(std::move(*frame))};
    if (clipboard_) return Message{std::exchange(clipboard_, nullptr)};
    if (cursor_) return Message{std::exchange(cursor_, nullptr)};
    return std::nullopt;
}

size_t TabOutbox::waitingBytes() const {
    size_t bytes = 0;
    for (const auto& message : control_) bytes += message->size();
    if (flow_.waiting()) bytes += flow_.waiting()->packet->size();
    if (clipboard_) bytes += clipboard_->size();
    if (cursor_) bytes += cursor_->size();
    return bytes;
}

}  // namespace kestrim::tool::view
