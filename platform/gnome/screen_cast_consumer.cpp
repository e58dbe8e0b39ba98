#include "platform/gnome/screen_cast_consumer.h"

#include <poll.h>
#include <spa/param/video/format-utils.h>

#include <cmath>
#include <mutex>
#include <utility>

#include "platform/gnome/frame_moments.h"
#include "platform/gnome/stream_params.h"

namespace kestrim::gnome {
namespace {

// Enough for every pod the consumer builds at once.
constexpr size_t kParamBytes = 4096;
// Dispatch rounds at most, so that a flood never holds the grab thread.
constexpr int kMostIterations = 64;

void initialisePipeWire() {
    static std::once_flag once;
    std::call_once(once, [] {
        pw_init(nullptr, nullptr);
        // Nothing of PipeWire's may reach standard error.
        pw_log_set_level(SPA_LOG_LEVEL_NONE);
    });
}

ScreenCastConsumer& consumerOf(void* data) { return *static_cast<ScreenCastConsumer*>(data); }

pw_stream_events streamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
        consumerOf(data).stateChanged(state);
    };
    events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format) consumerOf(data).formatChanged(param);
    };
    events.remove_buffer = [](void* data, pw_buffer* buffer) { consumerOf(data).buffersGone(buffer); };
    events.process = [](void* data) { consumerOf(data).buffersReady(); };
    return events;
}

pw_core_events coreEvents() {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = [](void* data, uint32_t id, int, int, const char*) {
        if (id == PW_ID_CORE) consumerOf(data).coreFailed();
    };
    return events;
}

const pw_stream_events kStreamEvents = streamEvents();
const pw_core_events kCoreEvents = coreEvents();

}  // namespace

ScreenCastConsumer::ScreenCastConsumer() { initialisePipeWire(); }

ScreenCastConsumer::~ScreenCastConsumer() {
    if (stream_) pw_stream_destroy(stream_);
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (!loop_) return;
    pw_loop_leave(loop_);
    pw_loop_destroy(loop_);
}

std::optional<std::string> ScreenCastConsumer::open(uint32_t node, Clock& clock, double seconds) {
    clock_ = &clock;
    loop_ = pw_loop_new(nullptr);
    if (!loop_) return "no PipeWire loop";
    // Entered for good: PipeWire's own threads then hand their calls to this
    // loop, where a loop not entered would have them run on those threads.
    pw_loop_enter(loop_);
    context_ = pw_context_new(loop_, nullptr, 0);
    if (!context_) return "no PipeWire context";
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) return "no PipeWire daemon";
    pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
    stream_ = pw_stream_new(core_, "kestrim",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream_) return "no PipeWire stream";
    pw_stream_add_listener(stream_, &streamListener_, &kStreamEvents, this);
    uint8_t bytes[kParamBytes];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, bytes, sizeof bytes);
    const spa_pod* formats[] = {videoFormats(b, kMostFramesPerSecond)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS);
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, node, flags, formats, 1) < 0) return "the node refused us";
    const double deadline = clock.now() + seconds;
    while (!failed_ && state_ != PW_STREAM_STATE_PAUSED && state_ != PW_STREAM_STATE_STREAMING) {
        const double left = deadline - clock.now();
        if (left <= 0) return "the stream was not set up in time";
        pollfd p{fd(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
        dispatch();
    }
    if (failed_) return "the stream failed";
    return std::nullopt;
}

int ScreenCastConsumer::fd() const { return pw_loop_get_fd(loop_); }

void ScreenCastConsumer::dispatch() {
    for (int i = 0; i < kMostIterations && pw_loop_iterate(loop_, 0) > 0; ++i) {
    }
}

std::optional<ImageView> ScreenCastConsumer::frame() const {
    if (!kept_) return std::nullopt;
    const spa_data& data = kept_->buffer->datas[0];
    const auto stride = data.chunk->stride > 0 ? static_cast<size_t>(data.chunk->stride) : static_cast<size_t>(width_) * 4;
    if (width_ <= 0 || height_ <= 0 || stride < static_cast<size_t>(width_) * 4 ||
        data.chunk->offset + stride * static_cast<size_t>(height_) > data.maxsize)
        return std::nullopt;
    return ImageView{static_cast<const uint8_t*>(data.data) + data.chunk->offset, width_, height_, stride};
}

std::optional<Point> ScreenCastConsumer::takePointer() { return std::exchange(pointer_, std::nullopt); }

void ScreenCastConsumer::stateChanged(pw_stream_state state) {
    const bool wasConnected = state_ != PW_STREAM_STATE_UNCONNECTED;
    state_ = state;
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && wasConnected)) failed_ = true;
}

void ScreenCastConsumer::formatChanged(const spa_pod* format) {
    spa_video_info_raw info{};
    if (!format || spa_format_video_raw_parse(format, &info) < 0) return;
    width_ = static_cast<int32_t>(info.size.width);
    height_ = static_cast<int32_t>(info.size.height);
    uint8_t bytes[kParamBytes];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, bytes, sizeof bytes);
    auto params = bufferParams(b, width_ * 4, height_);
    pw_stream_update_params(stream_, params.data(), static_cast<uint32_t>(params.size()));
}

void ScreenCastConsumer::buffersGone(pw_buffer* buffer) {
    if (buffer == kept_) kept_ = nullptr;
}

void ScreenCastConsumer::readPointer(spa_buffer* buffer) {
    const auto* cursor =
        static_cast<const spa_meta_cursor*>(spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (cursor && spa_meta_cursor_is_valid(cursor))
        pointer_ = Point{static_cast<double>(cursor->position.x), static_cast<double>(cursor->position.y)};
}

// Frames without pixels carry only the pointer; a newer frame replaces the
// one kept, which goes back to mutter.
void ScreenCastConsumer::buffersReady() {
    const double arrivedAt = clock_->now();
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream_)) {
        spa_buffer* b = buffer->buffer;
        readPointer(b);
        const auto* header =
            static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)));
        const bool corrupted = header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED);
        const spa_data* data = b->n_datas > 0 ? &b->datas[0] : nullptr;
        if (corrupted || !data || !data->data || !data->chunk || data->chunk->size == 0 ||
            (data->chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
            pw_stream_queue_buffer(stream_, buffer);
            continue;
        }
        if (kept_) pw_stream_queue_buffer(stream_, kept_);
        kept_ = buffer;
        // mutter stamps the header in nanoseconds of CLOCK_MONOTONIC, SystemClock's scale.
        frameTakenAt_ = gnome::frameTakenAt(
            header && header->pts > 0 ? std::optional(static_cast<double>(header->pts) * 1e-9) : std::nullopt,
            arrivedAt);
        ++frameNumber_;
    }
}

}  // namespace kestrim::gnome
