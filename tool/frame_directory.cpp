#include "tool/frame_directory.h"

#include <cstdio>

#include "tool/tool_error.h"

namespace kestrim::tool {

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw ToolError(kFailed, "cannot write " + path.string());
}

FrameDirectory::FrameDirectory(std::filesystem::path directory) : directory_(std::move(directory)) {
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) throw ToolError(kFailed, "cannot create " + directory_.string() + ": " + error.message());
    track_.open(directory_ / "cursor.csv");
    if (!track_) throw ToolError(kFailed, "cannot write " + (directory_ / "cursor.csv").string());
    track_ << "seconds,source,x,y,width,height,frame\n";
}

void FrameDirectory::frame(const client::VideoFrame& frame, double seconds) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.jpg", ++frames_);
    writeFile(directory_ / name, frame.jpeg);
    track_ << seconds << ",frame," << frame.cursorX << "," << frame.cursorY << "," << frame.width << ","
           << frame.height << "," << name << "\n";
}

void FrameDirectory::cursor(const client::CursorReport& report, double seconds) {
    ++cursors_;
    track_ << seconds << ",cursor," << report.x << "," << report.y << "," << report.width << "," << report.height
           << ",\n";
}

std::string FrameDirectory::finish(double) {
    track_.close();
    if (!track_) throw ToolError(kFailed, "cannot write " + (directory_ / "cursor.csv").string());
    return "wrote " + std::to_string(frames_) + " frames and " + std::to_string(cursors_) + " cursor reports to " +
           directory_.string() + " (cursor track in cursor.csv)";
}

}  // namespace kestrim::tool
