#include "platform/gnome/keyboard_layout.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string_view>

#include "platform/linux/us_keys.h"

namespace kestrim::gnome {
namespace {

// How long the first text waits for the keymap of a seat that has just
// gained its keyboard.
constexpr double kFirstKeymapSeconds = 0.5;
// Levels past Shift and AltGr are out of mutter's reach.
constexpr xkb_level_index_t kLevelsReached = 4;

KeyboardLayout& layoutOf(void* data) { return *static_cast<KeyboardLayout*>(data); }

const wl_keyboard_listener kKeyboardListener{
    .keymap = [](void* data, wl_keyboard*, uint32_t format, int32_t fd,
                 uint32_t size) { layoutOf(data).keymapSent(format, fd, size); },
    .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    .key = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .modifiers = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

const wl_seat_listener kSeatListener{
    .capabilities = [](void* data, wl_seat*, uint32_t capabilities) { layoutOf(data).seatCapabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

void bindSeat(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

const wl_registry_listener kRegistryListener{
    .global = bindSeat,
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

struct SeatBinding {
    KeyboardLayout* layout;
    wl_seat** seat;
};

void bindSeat(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto& binding = *static_cast<SeatBinding*>(data);
    if (*binding.seat || std::string_view(interface) != wl_seat_interface.name) return;
    *binding.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(*binding.seat, &kSeatListener, binding.layout);
}

bool onlyShiftAndAltGr(xkb_keymap* keymap, xkb_mod_mask_t mask) {
    xkb_mod_mask_t reached = 0;
    for (const char* name : {XKB_MOD_NAME_SHIFT, "Mod5"})
        if (const auto index = xkb_keymap_mod_get_index(keymap, name); index != XKB_MOD_INVALID)
            reached |= xkb_mod_mask_t{1} << index;
    return (mask & ~reached) == 0;
}

// The keysyms that `keymap` types in `group`.
std::unordered_set<uint32_t> typedInGroup(xkb_keymap* keymap, xkb_layout_index_t group) {
    std::unordered_set<uint32_t> typed;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, key);
        if (layouts == 0) continue;
        const xkb_layout_index_t layout = group % layouts;  // groups a key lacks wrap round
        const xkb_level_index_t levels = std::min(xkb_keymap_num_levels_for_key(keymap, key, layout), kLevelsReached);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            xkb_mod_mask_t masks[8];
            const size_t count = xkb_keymap_key_get_mods_for_level(keymap, key, layout, level, masks, std::size(masks));
            if (!std::any_of(masks, masks + count, [&](xkb_mod_mask_t m) { return onlyShiftAndAltGr(keymap, m); }))
                continue;
            const xkb_keysym_t* syms = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
            if (n == 1) typed.insert(syms[0]);
        }
    }
    return typed;
}

bool typedByUsLayout(uint32_t keysym) {
    const auto keys = linux_common::usKeys();
    return std::any_of(keys.begin(), keys.end(),
                       [keysym](const linux_common::UsKey& k) { return k.plain == keysym || k.shifted == keysym; });
}

}  // namespace

std::unordered_set<uint32_t> keysymsTypedInEveryGroup(xkb_keymap* keymap) {
    std::unordered_set<uint32_t> typed = typedInGroup(keymap, 0);
    for (xkb_layout_index_t group = 1; group < xkb_keymap_num_layouts(keymap); ++group) {
        const auto other = typedInGroup(keymap, group);
        std::erase_if(typed, [&](uint32_t keysym) { return !other.contains(keysym); });
    }
    return typed;
}

KeyboardLayout::KeyboardLayout(Clock& clock)
    : clock_(clock), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref) {
    // Nothing of either library may reach standard error.
    wl_log_set_handler_client([](const char*, va_list) {});
    if (context_) xkb_context_set_log_fn(context_.get(), [](xkb_context*, xkb_log_level, const char*, va_list) {});
    display_ = wl_display_connect(nullptr);
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    SeatBinding binding{this, &seat_};
    wl_registry_add_listener(registry_, &kRegistryListener, &binding);
    roundtrip(kFirstKeymapSeconds);
    wl_registry_destroy(registry_);
    registry_ = nullptr;
}

KeyboardLayout::~KeyboardLayout() {
    if (keyboard_) wl_keyboard_destroy(keyboard_);
    if (seat_) wl_seat_destroy(seat_);
    if (display_) wl_display_disconnect(display_);
}

void KeyboardLayout::refresh() {
    std::lock_guard guard(lock_);
    if (!display_) return;
    const double deadline = clock_.now() + (typed_ ? 0 : kFirstKeymapSeconds);
    // The seat's capabilities, then the keyboard's keymap: a round trip each.
    do {
        if (!roundtrip(typed_ ? 0 : std::max(0.0, deadline - clock_.now()))) return;
    } while (!typed_ && clock_.now() < deadline);
}

bool KeyboardLayout::types(uint32_t keysym) {
    std::lock_guard guard(lock_);
    return typed_ ? typed_->contains(keysym) : typedByUsLayout(keysym);
}

void KeyboardLayout::seatCapabilities(uint32_t capabilities) {
    if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) || keyboard_) return;
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
}

void KeyboardLayout::keymapSent(uint32_t format, int fd, uint32_t size) {
    void* text = format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && context_ && size > 0
                     ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (text == MAP_FAILED) return;
    // The text ends in a NUL, counted in `size`.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_.get(), static_cast<const char*>(text), size - 1,
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap) return;
    typed_ = keysymsTypedInEveryGroup(keymap);
    xkb_keymap_unref(keymap);
}

bool KeyboardLayout::roundtrip(double seconds) {
    bool answered = false;
    static const wl_callback_listener kDone{
        .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; },
    };
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kDone, &answered);
    const double deadline = clock_.now() + seconds;
    while (!answered && wl_display_get_error(display_) == 0) {
        while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
        wl_display_flush(display_);
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        const double left = deadline - clock_.now();
        if (poll(&fd, 1, static_cast<int>(std::ceil(std::max(0.0, left) * 1000))) > 0) {
            wl_display_read_events(display_);
        } else {
            wl_display_cancel_read(display_);
        }
        wl_display_dispatch_pending(display_);
        if (!answered && left <= 0) break;
    }
    // Dropped unanswered, its late answer is dropped too.
    wl_callback_destroy(callback);
    return answered;
}

}  // namespace kestrim::gnome
