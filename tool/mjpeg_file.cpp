#include "tool/mjpeg_file.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "client/words.h"
#include "tool/tool_error.h"

namespace kestrim::tool {
namespace {

std::string describe(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

void MjpegFile::OutputCloser::operator()(AVFormatContext* output) const {
    avio_closep(&output->pb);
    avformat_free_context(output);
}

void MjpegFile::PacketFreer::operator()(AVPacket* packet) const { av_packet_free(&packet); }

std::optional<std::string> MjpegFile::containerFor(const std::string& path) {
    const std::string extension = client::asciiLowerCase(std::filesystem::path(path).extension().string());
    if (extension == ".mkv") return "matroska";
    if (extension == ".avi") return "avi";
    return std::nullopt;
}

MjpegFile::MjpegFile(const std::string& path, int framesPerSecond)
    : path_(path), framesPerSecond_(framesPerSecond), pending_(av_packet_alloc()) {
    // The library's notices would break into the tool's progress line;
    // failures come back as error codes, reported with the file's name.
    av_log_set_level(AV_LOG_QUIET);
    const auto container = containerFor(path);
    if (!container) throw ToolError(kUsage, "a video file ends in .mkv or .avi, not " + client::quoted(path));
    AVFormatContext* output = nullptr;
    int result = avformat_alloc_output_context2(&output, nullptr, container->c_str(), path.c_str());
    if (result < 0) throw ToolError(kFailed, "cannot make a " + *container + " video: " + describe(result));
    output_.reset(output);
    // Always a file: without the prefix, a name such as "pipe:x.mkv" or
    // "http://..." would pick another of the library's protocols.
    result = avio_open(&output_->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE);
    if (result < 0) throw ToolError(kFailed, "cannot write " + path + ": " + describe(result));
}

MjpegFile::~MjpegFile() {
    try {
        close(lastSeconds_ + 1.0 / framesPerSecond_);
    } catch (const ToolError&) {
        // Only after another failure: that is the one being reported.
    }
}

void MjpegFile::start(int width, int height) {
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (!stream) throw ToolError(kFailed, "cannot make a video stream in " + path_);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    // Matroska counts milliseconds whatever is asked; AVI counts frames.
    const bool fixedRate = std::string_view(output_->oformat->name) == "avi";
    stream->time_base = fixedRate ? AVRational{1, framesPerSecond_} : AVRational{1, 1000};
    const int result = avformat_write_header(output_.get(), nullptr);
    if (result < 0) throw ToolError(kFailed, "cannot write " + path_ + ": " + describe(result));
    started_ = true;
    width_ = width;
    height_ = height;
}

int64_t MjpegFile::ticks(double seconds) const {
    // The muxer may have settled on another time base than the one asked for.
    return std::llround(seconds / av_q2d(output_->streams[0]->time_base));
}

void MjpegFile::writePending(int64_t until) {
    pending_->duration = until - pending_->pts;
    const int result = av_write_frame(output_.get(), pending_.get());
    av_packet_unref(pending_.get());
    if (result < 0) throw ToolError(kFailed, "cannot write " + path_ + ": " + describe(result));
}

void MjpegFile::frame(const client::VideoFrame& frame, double seconds) {
    if (!started_) start(frame.width, frame.height);
    if (frame.width != width_ || frame.height != height_) {
        ++leftOut_;
        return;
    }
    int64_t at = ticks(seconds);
    if (pending_->size > 0) {
        at = std::max(at, pending_->pts + 1);
        writePending(at);
    }
    if (av_new_packet(pending_.get(), static_cast<int>(frame.jpeg.size())) < 0)
        throw ToolError(kFailed, "no memory for a frame of " + std::to_string(frame.jpeg.size()) + " bytes");
    std::memcpy(pending_->data, frame.jpeg.data(), frame.jpeg.size());
    pending_->pts = pending_->dts = at;
    pending_->flags |= AV_PKT_FLAG_KEY;
    pending_->stream_index = 0;
    lastSeconds_ = seconds;
    ++frames_;
}

std::string MjpegFile::finish(double seconds) {
    close(seconds);
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", seconds);
    std::string line = "wrote " + std::to_string(frames_) + " frames of " + std::to_string(width_) + "x" +
                       std::to_string(height_) + ", " + length + " s, to " + path_;
    if (leftOut_ > 0) line += " (" + std::to_string(leftOut_) + " frames of another size left out)";
    return line;
}

void MjpegFile::close(double endSeconds) {
    if (!output_) return;
    if (!started_) {
        // No frame came: there is no video to keep.
        output_.reset();
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return;
    }
    // The file is closed once, whether or not what is left can be written.
    struct CloseOnLeaving {
        std::unique_ptr<AVFormatContext, OutputCloser>& output;
        ~CloseOnLeaving() { output.reset(); }
    } closeOnLeaving{output_};
    if (pending_->size > 0) writePending(std::max(ticks(endSeconds), pending_->pts + 1));
    const int trailer = av_write_trailer(output_.get());
    const int closing = avio_closep(&output_->pb);
    if (trailer < 0 || closing < 0)
        throw ToolError(kFailed, "cannot finish " + path_ + ": " + describe(trailer < 0 ? trailer : closing));
}

}  // namespace kestrim::tool
