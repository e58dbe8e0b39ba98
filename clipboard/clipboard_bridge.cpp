#include "clipboard/clipboard_bridge.h"

#include "core/base64.h"
#include "core/limits.h"
#include "core/unicode_text.h"

namespace kestrim {

void setClipboardText(std::string_view field, Pasteboard& pasteboard, OutputChannel& output) {
    // An oversized field is refused before any decoding work is spent on it.
    if (field.size() > maxEncodedBytes(kMaxClipboardBytes)) return;
    const auto text = base64::decode(field);
    if (!text || text->size() > kMaxClipboardBytes || !unicode::isValidUtf8(*text)) return;

    if (!pasteboard.clear()) return;
    if (!text->empty() && !pasteboard.writeText(*text)) return;
    output.sendText("OK|CLIP_SET");
}

void sendClipboardText(Pasteboard& pasteboard, OutputChannel& output) {
    std::string text = pasteboard.readText(kMaxClipboardBytes).value_or(std::string());
    if (text.size() > kMaxClipboardBytes) text.resize(kMaxClipboardBytes);
    output.sendText("CLIP|" + base64::encode(text));
}

}  // namespace kestrim
