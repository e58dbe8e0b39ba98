// Strict Base64: whatever decodes re-encodes to a text of the same length,
// and every byte string survives encoding and decoding unchanged.
#include <string>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto decoded = kestrim::base64::decode(text)) {
        if (size % 4 != 0) __builtin_trap();
        if (kestrim::base64::encode(*decoded).size() != size) __builtin_trap();
    }
    const auto roundTrip = kestrim::base64::decode(kestrim::base64::encode(text));
    if (!roundTrip || *roundTrip != text) __builtin_trap();
    return 0;
}
