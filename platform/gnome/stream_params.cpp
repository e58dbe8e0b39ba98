#include "platform/gnome/stream_params.h"

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/format.h>
#include <spa/param/param.h>
#include <spa/param/video/raw.h>

namespace kestrim::gnome {
namespace {

constexpr int32_t kLargestSide = 16384;
constexpr int32_t kDamageRegions = 16;

// A choice among `values`, the first being the default.
void idChoice(spa_pod_builder& b, std::initializer_list<uint32_t> values) {
    spa_pod_frame f;
    spa_pod_builder_push_choice(&b, &f, SPA_CHOICE_Enum, 0);
    for (uint32_t v : values) spa_pod_builder_id(&b, v);
    spa_pod_builder_pop(&b, &f);
}

void intRange(spa_pod_builder& b, int32_t preferred, int32_t least, int32_t most) {
    spa_pod_frame f;
    spa_pod_builder_push_choice(&b, &f, SPA_CHOICE_Range, 0);
    spa_pod_builder_int(&b, preferred);
    spa_pod_builder_int(&b, least);
    spa_pod_builder_int(&b, most);
    spa_pod_builder_pop(&b, &f);
}

const spa_pod* meta(spa_pod_builder& b, uint32_t type, int32_t preferred, int32_t least) {
    spa_pod_frame f;
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    spa_pod_builder_prop(&b, SPA_PARAM_META_type, 0);
    spa_pod_builder_id(&b, type);
    spa_pod_builder_prop(&b, SPA_PARAM_META_size, 0);
    intRange(b, preferred, least, preferred);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &f));
}

constexpr int32_t cursorMetaSize(uint32_t side) {
    return static_cast<int32_t>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + side * side * 4);
}

}  // namespace

const spa_pod* videoFormats(spa_pod_builder& b, int maxFramesPerSecond) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&b, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&b, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    idChoice(b, {SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA});
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(&b, 1280, 720);
    spa_pod_builder_rectangle(&b, 1, 1);
    spa_pod_builder_rectangle(&b, kLargestSide, kLargestSide);
    spa_pod_builder_pop(&b, &choice);
    // Frames come as the screen changes, not at a fixed rate.
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_fraction(&b, 0, 1);
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_maxFramerate, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(&b, static_cast<uint32_t>(maxFramesPerSecond), 1);
    spa_pod_builder_fraction(&b, 1, 1);
    spa_pod_builder_fraction(&b, static_cast<uint32_t>(maxFramesPerSecond), 1);
    spa_pod_builder_pop(&b, &choice);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
}

std::vector<const spa_pod*> bufferParams(spa_pod_builder& b, int32_t stride, int32_t height) {
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_buffers, 0);
    intRange(b, 4, 2, 16);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_blocks, 0);
    spa_pod_builder_int(&b, 1);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_size, 0);
    spa_pod_builder_int(&b, stride * height);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_stride, 0);
    spa_pod_builder_int(&b, stride);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_dataType, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Flags, 0);
    spa_pod_builder_int(&b, (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr));
    spa_pod_builder_pop(&b, &choice);
    const auto* buffers = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
    const auto regionBytes = static_cast<int32_t>(sizeof(spa_meta_region));
    return {
        buffers,
        meta(b, SPA_META_Header, sizeof(spa_meta_header), sizeof(spa_meta_header)),
        meta(b, SPA_META_Cursor, cursorMetaSize(kCursorBitmapSide), cursorMetaSize(1)),
        meta(b, SPA_META_VideoDamage, regionBytes * kDamageRegions, regionBytes),
    };
}

}  // namespace kestrim::gnome
