#include "tool/mcp/fresh_frame.h"

#include "tool/mcp/tool_errors.h"

namespace kestrim::tool::mcp {
namespace {

using namespace std::chrono;

// A keyframe is answered in milliseconds; this long means the agent is stuck.
constexpr auto kAnswerTimeout = seconds(5);

}  // namespace

SeenFrame freshFrame(CallContext& context) {
    ScreenWatch& screen = context.agent.screen();
    const uint16_t number = screen.nextKeyframeNumber();
    const TimePoint asked = Clock::now();
    context.send(client::CommandLine::keyframe(number));
    auto answer = screen.waitForAnswer(number, asked + kAnswerTimeout, context.cancel);
    if (!answer) {
        const std::string stuck = "the agent did not send the screen within 5 seconds: it is stuck; the next call starts a new one";
        context.agent.abandon(stuck);
        throw ToolFailure(stuck);
    }
    screen.recordKeyframeLatency(duration_cast<microseconds>(answer->arrived - asked));
    return std::move(*answer);
}

void confirmCarriedOut(CallContext& context) {
    if (context.agent.announcement().screenRecording) freshFrame(context);
}

}  // namespace kestrim::tool::mcp
