#include "client/command_queue.h"

#include <algorithm>
#include <limits>

#include "client/typing_chunks.h"

namespace kestrim::client {

CommandQueue::CommandQueue(Limits limits) : limits_(limits) {
    limits_.totalBytes = std::max(limits_.totalBytes, kLongestLineBytes);
    // Bounded by the client's limit alone: a caller of the client's own
    // sends waits for room in a full queue, and is told when it stalls.
    origins_[kOwnOrigin].limit = std::numeric_limits<size_t>::max();
}

OriginId CommandQueue::open(size_t byteLimit) {
    const OriginId id = nextId_++;
    origins_[id].limit = std::max(byteLimit, kLongestLineBytes);
    return id;
}

void CommandQueue::close(OriginId id) {
    const auto found = origins_.find(id);
    if (found == origins_.end() || found->second.closing) return;
    Origin& origin = found->second;
    forget(origin, origin.bytes);
    origin.waiting.clear();
    origin.waiting.emplace_back(Release{});
    origin.closing = true;
}

size_t CommandQueue::bytesOf(const Entry& entry) {
    if (const auto* line = std::get_if<CommandLine>(&entry)) return line->text().size() + 1;
    if (const auto* typing = std::get_if<Typing>(&entry)) return typing->text.size() - typing->offset;
    return 0;
}

SendStatus CommandQueue::admit(OriginId id, size_t bytes, TimePoint now) {
    const auto found = origins_.find(id);
    if (found == origins_.end() || found->second.closing) return SendStatus::Closed;
    Origin& origin = found->second;
    if (origin.bytes + bytes > origin.limit) return SendStatus::OriginFull;
    if (totalBytes_ + bytes > limits_.totalBytes) {
        if (!fullSince_) fullSince_ = now;
        return now - *fullSince_ >= limits_.stallTimeout ? SendStatus::Stalled : SendStatus::QueueFull;
    }
    origin.bytes += bytes;
    totalBytes_ += bytes;
    return SendStatus::Queued;
}

SendStatus CommandQueue::push(OriginId id, CommandLine line, TimePoint now) {
    Entry entry(std::move(line));
    const SendStatus status = admit(id, bytesOf(entry), now);
    if (status == SendStatus::Queued) origins_[id].waiting.push_back(std::move(entry));
    return status;
}

SendStatus CommandQueue::pushTyping(OriginId id, std::string text, TimePoint now) {
    const SendStatus status = admit(id, text.size(), now);
    if (status == SendStatus::Queued && !text.empty()) origins_[id].waiting.emplace_back(Typing{std::move(text)});
    return status;
}

SendStatus CommandQueue::pushRelease(OriginId id) {
    const auto found = origins_.find(id);
    if (found == origins_.end() || found->second.closing) return SendStatus::Closed;
    found->second.waiting.emplace_back(Release{});
    return SendStatus::Queued;
}

void CommandQueue::stopTyping(OriginId id) {
    const auto found = origins_.find(id);
    if (found == origins_.end()) return;
    auto& waiting = found->second.waiting;
    for (auto entry = waiting.begin(); entry != waiting.end();) {
        if (!std::holds_alternative<Typing>(*entry)) {
            ++entry;
            continue;
        }
        forget(found->second, bytesOf(*entry));
        entry = waiting.erase(entry);
    }
}

void CommandQueue::abandon(const CommandLine& last) {
    for (auto& [id, origin] : origins_) {
        forget(origin, origin.bytes);
        origin.waiting.clear();
    }
    std::erase_if(origins_, [](const auto& entry) { return entry.second.closing; });
    Origin& own = origins_[kOwnOrigin];
    own.waiting.emplace_back(last);
    own.bytes = bytesOf(own.waiting.back());
    totalBytes_ = own.bytes;
}

void CommandQueue::forget(Origin& origin, size_t bytes) {
    origin.bytes -= bytes;
    totalBytes_ -= bytes;
    if (bytes > 0) fullSince_.reset();
}

std::map<OriginId, CommandQueue::Origin>::iterator CommandQueue::nextWithWork() {
    const auto hasWork = [](const auto& entry) { return !entry.second.waiting.empty(); };
    const auto middle = origins_.lower_bound(turn_);
    auto next = std::find_if(middle, origins_.end(), hasWork);
    if (next == origins_.end()) {
        next = std::find_if(origins_.begin(), middle, hasWork);
        if (next == middle) return origins_.end();
    }
    turn_ = next->first + 1;
    return next;
}

void CommandQueue::appendLine(Origin& origin, const CommandLine& line, std::string& batch) {
    batch += line.text();
    batch += '\n';
    origin.lastLine = ++linesTaken_;
}

bool CommandQueue::takeFront(OriginId id, Origin& origin, std::string& batch) {
    Entry& front = origin.waiting.front();
    bool typed = false;
    if (auto* line = std::get_if<CommandLine>(&front)) {
        held_.apply(id, *line);
        appendLine(origin, *line, batch);
        typed = line->types();
        forget(origin, bytesOf(front));
    } else if (auto* typing = std::get_if<Typing>(&front)) {
        const std::string_view rest = std::string_view(typing->text).substr(typing->offset);
        const size_t length = typingChunkLength(rest);
        appendLine(origin, CommandLine::type(rest.substr(0, length)), batch);
        typing->offset += length;
        forget(origin, length);
        typed = true;
        if (typing->offset < typing->text.size()) return typed;
    } else {
        for (const auto& release : held_.releaseFor(id)) appendLine(origin, release, batch);
    }
    origin.waiting.pop_front();
    return typed;
}

std::string CommandQueue::take() {
    std::string batch;
    bool typed = false;
    while (batch.size() < kBatchBytes && !typed) {
        const auto next = nextWithWork();
        if (next == origins_.end()) break;
        typed = takeFront(next->first, next->second, batch);
    }
    std::erase_if(origins_, [](const auto& entry) { return entry.second.closing && entry.second.waiting.empty(); });
    return batch;
}

bool CommandQueue::idle(OriginId id) const {
    const auto found = origins_.find(id);
    if (found == origins_.end()) return true;
    return found->second.waiting.empty() && linesDelivered_ >= found->second.lastLine;
}

bool CommandQueue::allDelivered() const {
    if (linesDelivered_ != linesTaken_) return false;
    return std::all_of(origins_.begin(), origins_.end(), [](const auto& entry) { return entry.second.waiting.empty(); });
}

size_t CommandQueue::waitingBytes(OriginId id) const {
    const auto found = origins_.find(id);
    return found == origins_.end() ? 0 : found->second.bytes;
}

}  // namespace kestrim::client
