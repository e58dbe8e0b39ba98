#include "tool/mcp/tool_runner.h"

#include <algorithm>

#include "tool/mcp/tool_errors.h"
#include "tool/mcp/tool_results.h"

namespace kestrim::tool::mcp {

ToolRunner::ToolRunner(DesktopTools& tools) : tools_(tools), thread_([this] { run(); }) {}

ToolRunner::~ToolRunner() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool ToolRunner::submit(CallKey key, std::string tool, json arguments, Done done) {
    {
        std::lock_guard guard(lock_);
        if (waiting_.size() >= kMaxWaiting) return false;
        waiting_.push_back(Call{std::move(key), std::move(tool), std::move(arguments), std::move(done)});
    }
    changed_.notify_all();
    return true;
}

void ToolRunner::cancel(const CallKey& key) {
    std::optional<Call> dropped;
    {
        std::lock_guard guard(lock_);
        if (running_ && running_->first == key) {
            running_->second->cancel();
            return;
        }
        const auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Call& c) { return c.key == key; });
        if (found == waiting_.end()) return;
        dropped = std::move(*found);
        waiting_.erase(found);
    }
    dropped->done(std::monostate{});
}

void ToolRunner::cancelSession(uint64_t session) {
    std::deque<Call> dropped;
    {
        std::lock_guard guard(lock_);
        if (running_ && running_->first.session == session) running_->second->cancel();
        const auto theirs = std::stable_partition(waiting_.begin(), waiting_.end(),
                                                  [&](const Call& c) { return c.key.session != session; });
        std::move(theirs, waiting_.end(), std::back_inserter(dropped));
        waiting_.erase(theirs, waiting_.end());
    }
    for (Call& call : dropped) call.done(std::monostate{});
}

void ToolRunner::run() {
    std::unique_lock lock(lock_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        Call call = std::move(waiting_.front());
        waiting_.pop_front();
        running_.emplace(call.key, call.cancel);
        lock.unlock();
        CallOutcome outcome = runOne(call);
        lock.lock();
        running_.reset();
        lock.unlock();
        call.done(std::move(outcome));
        lock.lock();
    }
}

CallOutcome ToolRunner::runOne(Call& call) {
    CallOutcome outcome;
    try {
        outcome = tools_.call(call.tool, call.arguments, *call.cancel);
    } catch (const InvalidArguments& e) {
        outcome = ArgumentsRefused{e.what()};
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        // Whatever else went wrong ends this call, not the server.
        outcome = failureResult(std::string("the call failed: ") + e.what());
    }
    if (!call.cancel->cancelled()) return outcome;
    // What the call was doing stops where it was, and nothing pressed stays down.
    tools_.releaseHeld();
    return std::monostate{};
}

}  // namespace kestrim::tool::mcp
