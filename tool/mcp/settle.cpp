#include "tool/mcp/settle.h"

#include "tool/mcp/fresh_frame.h"
#include "tool/mcp/stream_plan.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;

constexpr auto kQuietPeriod = milliseconds(300);
// The fast stream stays this long after a watch, for the call that follows.
constexpr auto kLingerAfterWatch = seconds(1);
// An answer this much slower than answers lately, and at least this late,
// came from an agent that was stuck for a while.
constexpr int kTimelyFactor = 4;
constexpr auto kTimelyAtLeast = milliseconds(50);

}  // namespace

Settled settle(CallContext& context, Stillness::Until until, milliseconds limit) {
    ScreenWatch& screen = context.agent.screen();
    const TimePoint start = Clock::now();
    const TimePoint deadline = start + limit;
    const StreamDemand watching = watchingStream(context.agent.display(), context.options.limits);
    const StreamDemands::Hold fast(context.agent.stream(), watching);

    Settled result;
    std::optional<SeenFrame> seen = screen.newest();
    if (!seen) seen = freshFrame(context);
    Stillness stillness(start, kQuietPeriod, until, seen->frame->jpeg);
    uint16_t asking = 0;  // the keyframe asked for and not answered yet; 0 for none
    TimePoint askedAt;
    for (;;) {
        const TimePoint now = Clock::now();
        const Stillness::Next next = stillness.next(now, screen.keyframeLatency());
        if (next.action == Stillness::Next::Action::Still) {
            result.still = true;
            break;
        }
        if (now >= deadline) break;
        if (next.action == Stillness::Next::Action::AskKeyframe) {
            asking = screen.nextKeyframeNumber();
            askedAt = now;
            context.send(client::CommandLine::keyframe(asking));
            stillness.asked(now, std::max<microseconds>(kTimelyFactor * screen.keyframeLatency(), kTimelyAtLeast));
            continue;
        }
        const TimePoint until = next.until ? std::min(*next.until, deadline) : deadline;
        auto frame = screen.waitForFrameAfter(seen->sequence, until, context.cancel);
        if (!frame) continue;
        const bool sameSize = frame->frame->width == seen->frame->width && frame->frame->height == seen->frame->height;
        seen = std::move(frame);
        const uint16_t number = seen->frame->answerNumber;
        const bool answers = asking != 0 && ScreenWatch::answersKeyframe(number, asking);
        if (answers) {
            screen.recordKeyframeLatency(duration_cast<microseconds>(seen->arrived - askedAt));
            asking = 0;
        }
        if (sameSize) {
            stillness.onFrame(seen->frame->jpeg, seen->arrived, answers);
        } else {
            stillness.rebase(seen->frame->jpeg, seen->arrived, answers);
        }
    }
    context.agent.stream().linger(watching, Clock::now() + kLingerAfterWatch);
    result.changed = stillness.changed();
    result.newest = std::move(*seen);
    return result;
}

}  // namespace kestrim::tool::mcp
