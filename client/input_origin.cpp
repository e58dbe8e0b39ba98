#include "client/input_origin.h"

#include <utility>

#include "client/command_writer.h"
#include "core/utf8.h"

namespace kestrim::client {

InputOrigin::InputOrigin(std::shared_ptr<CommandWriter> writer, OriginId id) : writer_(std::move(writer)), id_(id) {}

InputOrigin::InputOrigin(InputOrigin&& other) noexcept
    : writer_(std::move(other.writer_)), id_(other.id_) {}

InputOrigin& InputOrigin::operator=(InputOrigin&& other) noexcept {
    if (this != &other) {
        close();
        writer_ = std::move(other.writer_);
        id_ = other.id_;
    }
    return *this;
}

SendStatus InputOrigin::submit(const CommandLine& command) {
    if (!writer_) return SendStatus::Closed;
    return writer_->change([&](CommandQueue& queue) {
        return queue.push(id_, command, std::chrono::steady_clock::now());
    });
}

SendStatus InputOrigin::type(std::string_view text) {
    if (!isValidUtf8(text)) throw InvalidCommand("typed text is not valid UTF-8");
    if (!writer_) return SendStatus::Closed;
    return writer_->change([&](CommandQueue& queue) {
        return queue.pushTyping(id_, std::string(text), std::chrono::steady_clock::now());
    });
}

void InputOrigin::stopTyping() {
    if (writer_) writer_->change([&](CommandQueue& queue) { queue.stopTyping(id_); });
}

SendStatus InputOrigin::releaseHeld() {
    if (!writer_) return SendStatus::Closed;
    return writer_->change([&](CommandQueue& queue) { return queue.pushRelease(id_); });
}

bool InputOrigin::holdsInput() const {
    return writer_ && writer_->look([&](const CommandQueue& queue) { return queue.holds(id_); });
}

size_t InputOrigin::waitingBytes() const {
    return writer_ ? writer_->look([&](const CommandQueue& queue) { return queue.waitingBytes(id_); }) : 0;
}

bool InputOrigin::waitUntilTaken(std::chrono::milliseconds timeout) const {
    if (!writer_) return true;
    return writer_->waitFor([&](const CommandQueue& queue) { return queue.idle(id_); },
                            std::chrono::steady_clock::now() + timeout);
}

void InputOrigin::close() {
    if (!writer_) return;
    writer_->change([&](CommandQueue& queue) { queue.close(id_); });
    writer_.reset();
}

}  // namespace kestrim::client
