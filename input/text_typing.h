#pragma once

#include <cstddef>
#include <string_view>

#include "core/daemon_state.h"
#include "input/key_tables.h"
#include "platform/desktop.h"

namespace kestrim {

// The most UTF-16 units one key event pair carries.
inline constexpr size_t kMaxTextChunkUnits = 20;

// The T command's payload: Base64 of UTF-8 text. Too long before or after
// decoding, not strict Base64 or not UTF-8: nothing is typed.
void typeBase64Text(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view payload);

// Types valid UTF-8 text in order: runs of characters go out as key event
// pairs carrying up to 20 UTF-16 units (a surrogate pair is never split)
// and no modifier flag, while backspace, tab, line feed and carriage return are pressed as the
// Backspace, Tab and Enter keys. A chunk whose events cannot be created is
// lost; typing goes on with the rest.
//
// Threads: main thread only. Takes the daemon state's lock for one set change
// at a time, never while posting.
void typeText(const KeyTables& keys, DaemonState& state, Desktop& desktop, std::string_view utf8);

}  // namespace kestrim
