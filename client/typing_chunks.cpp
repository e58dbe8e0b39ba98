#include "client/typing_chunks.h"

namespace kestrim::client {

size_t typingChunkLength(std::string_view text, size_t maxCharacters) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each character starts with a byte that is not a continuation byte.
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && characters++ == maxCharacters) return i;
    }
    return text.size();
}

}  // namespace kestrim::client
