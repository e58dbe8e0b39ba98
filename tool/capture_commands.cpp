#include "tool/capture_commands.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tool/arguments.h"
#include "tool/session.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

using namespace std::chrono;
using client::CommandLine;

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw ToolError(kFailed, "cannot write " + path.string());
}

// Capture refused after it was asked for: the agent says so with a text line.
void checkCaptureRefusal(const client::AgentPacket& packet) {
    if (auto* text = std::get_if<client::TextLine>(&packet); text && text->text == "PERM|SCREEN=0")
        throw ToolError(kPermissionMissing, "the agent could not start capturing the screen (PERM|SCREEN=0)");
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
        throw ToolError(kUsage, "usage: kestrim record DIR [--seconds N] [--fps F] [--quality PERCENT] "
                                "[--scale FRACTION]");
    }
    const double seconds = args.number("seconds", 5);
    const int fps = static_cast<int>(std::lround(args.number("fps", 10)));
    const double quality = args.number("quality", 80);
    const double scale = args.number("scale", 1.0);
    if (fps < 1 || fps > 60) throw ToolError(kUsage, "--fps must be 1..60");
    if (seconds <= 0) throw ToolError(kUsage, "--seconds must be above 0");

    const std::filesystem::path dir = args.positional()[0];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw ToolError(kFailed, "cannot create " + dir.string() + ": " + error.message());
    std::ofstream track(dir / "cursor.csv");
    if (!track) throw ToolError(kFailed, "cannot write " + (dir / "cursor.csv").string());
    track << "seconds,source,x,y,width,height,frame\n";

    auto agent = startAgent(agentPath, {.screenRecording = true, .input = false, .detachStandardError = false});
    agent->send(CommandLine::stream(fps, quality, scale));
    const auto start = steady_clock::now();
    const auto end = start + duration_cast<steady_clock::duration>(duration<double>(seconds));
    int frames = 0, cursors = 0, lastProgress = -1;
    char name[32];
    while (steady_clock::now() < end) {
        auto packet = agent->nextPacket(duration_cast<milliseconds>(end - steady_clock::now()));
        const double t = duration<double>(steady_clock::now() - start).count();
        if (packet) {
            checkCaptureRefusal(*packet);
            if (auto* frame = std::get_if<client::VideoFrame>(&*packet)) {
                std::snprintf(name, sizeof name, "frame-%06d.jpg", ++frames);
                writeFile(dir / name, frame->jpeg);
                track << t << ",frame," << frame->cursorX << "," << frame->cursorY << "," << frame->width << ","
                      << frame->height << "," << name << "\n";
            } else if (auto* cursor = std::get_if<client::CursorReport>(&*packet)) {
                ++cursors;
                track << t << ",cursor," << cursor->x << "," << cursor->y << "," << cursor->width << ","
                      << cursor->height << ",\n";
            }
        }
        if (static_cast<int>(t) != lastProgress) {
            lastProgress = static_cast<int>(t);
            std::cerr << "\rrecording: " << lastProgress << " of " << seconds << " s, " << frames << " frames"
                      << std::flush;
        }
    }
    agent->send(CommandLine::stream(0, quality, scale));
    std::cerr << "\n";
    std::cout << "wrote " << frames << " frames and " << cursors << " cursor reports to " << dir.string()
              << " (cursor track in cursor.csv)\n";
    return frames > 0 ? kOk : kFailed;
}

}  // namespace kestrim::tool
