#include "tool/capture_commands.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "tool/arguments.h"
#include "tool/frame_directory.h"
#include "tool/mjpeg_file.h"
#include "tool/session.h"
#include "tool/stop_request.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

using namespace std::chrono;
using client::CommandLine;

// Capture refused after it was asked for: the agent says so with a text line.
void checkCaptureRefusal(const client::AgentPacket& packet) {
    if (auto* text = std::get_if<client::TextLine>(&packet); text && text->text == "PERM|SCREEN=0")
        throw ToolError(kPermissionMissing, "the agent could not start capturing the screen (PERM|SCREEN=0)");
}

// FILE.mkv or FILE.avi is a video; anything else a directory of frames,
// except a name with another extension that is no directory yet, which is
// more likely a video format the tool does not write than a directory meant.
std::unique_ptr<Recording> openRecording(const std::string& target, int framesPerSecond) {
    if (MjpegFile::containerFor(target)) return std::make_unique<MjpegFile>(target, framesPerSecond);
    const std::filesystem::path path(target);
    if (path.has_extension() && !target.ends_with("/") && !std::filesystem::is_directory(path)) {
        throw ToolError(kUsage, "kestrim record writes a video named FILE.mkv or FILE.avi, or frames into a "
                                "directory (end its name with / to make one): not \"" + target + "\"");
    }
    return std::make_unique<FrameDirectory>(path);
}

std::string progress(double seconds, std::optional<double> length, int frames) {
    char text[96];
    if (length) {
        std::snprintf(text, sizeof text, "\rrecording: %d of %g s, %d frames ", static_cast<int>(seconds), *length,
                      frames);
    } else {
        std::snprintf(text, sizeof text, "\rrecording: %d s, %d frames (Ctrl+C stops) ", static_cast<int>(seconds),
                      frames);
    }
    return text;
}

}  // namespace

int screenshotCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {"quality", "scale"});
    if (args.positional().size() != 1)
        throw ToolError(kUsage, "usage: kestrim screenshot FILE.jpg [--quality PERCENT] [--scale FRACTION]");
    const double quality = args.number("quality", 90);
    const double scale = args.number("scale", 1.0);

    auto agent = startAgent(agentPath, {.screenRecording = true, .input = false, .detachStandardError = false});
    agent->send(CommandLine::stream(1, quality, scale));
    // The frame that answers it shows the screen as it was once the command ran.
    constexpr uint16_t kScreenshotNumber = 1;
    agent->send(CommandLine::keyframe(kScreenshotNumber));
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        auto packet = agent->nextPacket(duration_cast<milliseconds>(deadline - steady_clock::now()));
        if (!packet) break;
        checkCaptureRefusal(*packet);
        const auto* frame = std::get_if<client::VideoFrame>(&*packet);
        if (frame && frame->answerNumber == kScreenshotNumber) {
            writeFile(args.positional()[0], frame->jpeg);
            std::cout << "saved a " << frame->width << "x" << frame->height << " screenshot to "
                      << args.positional()[0] << "\n";
            agent->send(CommandLine::stream(0, quality, scale));
            return kOk;
        }
    }
    throw ToolError(kFailed, "no frame arrived from the agent within 10 seconds");
}

int recordCommand(const std::vector<std::string>& words, const std::string& agentPath) {
    const Arguments args(words, {"seconds", "fps", "quality", "scale"});
    if (args.positional().size() != 1) {
        throw ToolError(kUsage, "usage: kestrim record FILE.mkv|FILE.avi|DIR [--seconds N] [--fps F] "
                                "[--quality PERCENT] [--scale FRACTION]");
    }
    std::optional<double> length;
    if (args.text("seconds")) length = args.number("seconds", 0);
    const int fps = static_cast<int>(std::lround(args.number("fps", 10)));
    const double quality = args.number("quality", 80);
    const double scale = args.number("scale", 1.0);
    if (fps < 1 || fps > 60) throw ToolError(kUsage, "--fps must be 1..60");
    if (length && *length <= 0) throw ToolError(kUsage, "--seconds must be above 0");

    const auto recording = openRecording(args.positional()[0], fps);
    // From here Ctrl+C ends the recording, which is then completed; the
    // agent, in the same terminal, may have ended already.
    StopRequest stop;
    signal(SIGPIPE, SIG_IGN);
    auto agent = startAgent(agentPath, {.screenRecording = true, .input = false, .detachStandardError = false});
    agent->send(CommandLine::stream(fps, quality, scale));

    // The recording's clock starts at its first frame.
    const auto firstFrameDeadline = steady_clock::now() + seconds(10);
    std::optional<steady_clock::time_point> start;
    const auto elapsed = [&] { return start ? duration<double>(steady_clock::now() - *start).count() : 0.0; };
    int lastProgress = -1;
    while (!stop.requested() && !agent->outputEnded()) {
        if (!start && steady_clock::now() >= firstFrameDeadline)
            throw ToolError(kFailed, "no frame arrived from the agent within 10 seconds");
        // Short waits, so that a Ctrl+C is seen at once, and none past the end.
        auto wait = milliseconds(100);
        if (start && length) {
            const auto left = duration<double>(*length - elapsed());
            if (left <= left.zero()) break;
            wait = std::min(wait, duration_cast<milliseconds>(left) + milliseconds(1));
        }
        const auto packet = agent->nextPacket(wait);
        if (packet) {
            checkCaptureRefusal(*packet);
            const auto arrived = steady_clock::now();
            const double at = start ? duration<double>(arrived - *start).count() : 0.0;
            if (length && at >= *length) break;
            if (auto* frame = std::get_if<client::VideoFrame>(&*packet)) {
                if (!start) start = arrived;
                recording->frame(*frame, at);
            } else if (auto* cursor = std::get_if<client::CursorReport>(&*packet); cursor && start) {
                recording->cursor(*cursor, at);
            }
        }
        if (start && static_cast<int>(elapsed()) != lastProgress) {
            lastProgress = static_cast<int>(elapsed());
            std::cerr << progress(elapsed(), length, recording->frames()) << std::flush;
        }
    }
    const double end = length ? std::min(elapsed(), *length) : elapsed();
    // Ctrl+C in a terminal ends the agent too; an agent that ended by itself failed.
    const bool agentFailed = agent->outputEnded() && !stop.requested();
    if (!agent->outputEnded()) {
        try {
            agent->send(CommandLine::stream(0, quality, scale));
        } catch (const client::AgentError&) {
            // It ended meanwhile, stopping its stream all the same.
        }
    }
    std::cerr << "\n";
    if (recording->frames() == 0) throw ToolError(kFailed, "the agent sent no frame");
    std::cout << recording->finish(end) << "\n";
    if (agentFailed) throw ToolError(kFailed, "the agent ended during the recording; what came before is kept");
    return kOk;
}

}  // namespace kestrim::tool
