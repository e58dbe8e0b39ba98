#pragma once

#include <filesystem>
#include <fstream>

#include "tool/recording.h"

namespace kestrim::tool {

// Writes the bytes as the whole file; throws ToolError when it cannot.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A recording as a directory of numbered JPEG files, frame-000001.jpg on,
// and cursor.csv, the pointer's track from the frames and the cursor reports.
class FrameDirectory : public Recording {
public:
    // Creates the directory and the track; throws ToolError when it cannot.
    explicit FrameDirectory(std::filesystem::path directory);

    void frame(const client::VideoFrame& frame, double seconds) override;
    void cursor(const client::CursorReport& report, double seconds) override;
    std::string finish(double seconds) override;
    int frames() const override { return frames_; }

private:
    std::filesystem::path directory_;
    std::ofstream track_;
    int frames_ = 0;
    int cursors_ = 0;
};

}  // namespace kestrim::tool
