#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tool/recording.h"

struct AVFormatContext;
struct AVPacket;

namespace kestrim::tool {

// A Motion-JPEG video, Matroska or AVI by the file name's extension, made of
// JPEG frames stored as they came (nothing is decoded or encoded again), each
// at the time it arrived. Matroska keeps every frame's time to the
// millisecond; AVI has a fixed frame rate, so there a frame goes at the nearest
// tick of `framesPerSecond` and a gap is held with empty frames, which players
// show as the frame before.
//
// Threads: one thread at a time.
class MjpegFile : public Recording {
public:
    // The container for a file name: "matroska" or "avi", nothing for another
    // extension (compared in any case).
    static std::optional<std::string> containerFor(const std::string& path);

    // Creates the file; throws ToolError when it cannot be written.
    MjpegFile(const std::string& path, int framesPerSecond);
    // Closes the file as close() does when it was not closed yet, leaving the
    // last frame as short as a frame interval.
    ~MjpegFile();
    MjpegFile(const MjpegFile&) = delete;
    MjpegFile& operator=(const MjpegFile&) = delete;

    // The first frame sets the video's size; a frame of another size (the
    // display changed) is left out. Times that do not move forward are moved
    // one tick on.
    void frame(const client::VideoFrame& frame, double seconds) override;
    // The frames carry the pointer's position, not its picture: nothing to add.
    void cursor(const client::CursorReport&, double) override {}
    // Ends the last frame at `seconds` and writes the container's index: the
    // file is complete.
    std::string finish(double seconds) override;
    int frames() const override { return frames_; }

private:
    struct OutputCloser {
        void operator()(AVFormatContext* output) const;
    };
    struct PacketFreer {
        void operator()(AVPacket* packet) const;
    };

    void start(int width, int height);
    void close(double endSeconds);
    int64_t ticks(double seconds) const;
    void writePending(int64_t until);

    std::string path_;
    int framesPerSecond_;
    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    std::unique_ptr<AVPacket, PacketFreer> pending_;  // the last frame, written once its end is known
    double lastSeconds_ = 0;
    bool started_ = false;
    int frames_ = 0;
    int leftOut_ = 0;
    int width_ = 0, height_ = 0;
};

}  // namespace kestrim::tool
