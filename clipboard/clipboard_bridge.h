#pragma once

#include <string_view>

#include "core/output_channel.h"
#include "platform/pasteboard.h"

namespace kestrim {

// The two clipboard commands. The text travels as Base64 of its UTF-8 bytes,
// so line breaks and "|" fit on one command line.
//
// Threads: the main thread, one command at a time; the reply goes out through
// the output channel (no core lock is held).

// CLIP_SET: `field` is the command's first field. The field is checked in
// full (length before decoding, strict Base64, decoded size, UTF-8) before
// the pasteboard is touched, so a refused command leaves it as it was and
// gets no reply. "OK|CLIP_SET" is sent only when the pasteboard was written.
void setClipboardText(std::string_view field, Pasteboard& pasteboard, OutputChannel& output);

// CLIP_GET: always one reply, "CLIP|" and the Base64 of the pasteboard's text,
// cut to the clipboard limit at that byte count even inside a character; an
// empty Base64 part when there is no text.
void sendClipboardText(Pasteboard& pasteboard, OutputChannel& output);

}  // namespace kestrim
