#include "core/dispatcher.h"

#include <array>
#include <optional>
#include <vector>

#include "core/arguments.h"
#include "core/unicode_text.h"

namespace kestrim {
namespace {

enum class Command { Keyframe, Stream, Move, Absolute, Click, Scroll, Type, Key, ClipSet, ClipGet, ReleaseAll };

struct Keyword {
    std::string_view text;
    Command command;
};

// Matched in this order.
constexpr std::array<Keyword, 11> kKeywords{{
    {"KEYFRAME", Command::Keyframe},
    {"STREAM", Command::Stream},
    {"M", Command::Move},
    {"A", Command::Absolute},
    {"C", Command::Click},
    {"S", Command::Scroll},
    {"T", Command::Type},
    {"K", Command::Key},
    {"CLIP_SET", Command::ClipSet},
    {"CLIP_GET", Command::ClipGet},
    {"RELEASE_ALL", Command::ReleaseAll},
}};

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

std::optional<Command> recognise(std::string_view keyword) {
    for (const auto& k : kKeywords)
        if (unicode::canonicallyEqual(keyword, k.text)) return k.command;
    return std::nullopt;
}

// M and A refuse non-finite values later, in their handlers.
std::optional<std::pair<double, double>> twoDoubles(const std::vector<std::string_view>& f) {
    const auto a = parseDoubleField(f[1]);
    const auto b = parseDoubleField(f[2]);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

template <typename T, typename Parse>
std::optional<T> optionalField(const std::vector<std::string_view>& f, size_t index, Parse parse) {
    if (index >= f.size()) return std::nullopt;
    return parse(f[index]);
}

// A KEYFRAME names itself with an integer of 1..65535; any other field, or
// none, leaves it a plain KEYFRAME.
std::optional<uint16_t> keyframeNumber(const std::vector<std::string_view>& f) {
    const auto number = optionalField<int64_t>(f, 1, parseIntField);
    if (!number || *number < 1 || *number > 65535) return std::nullopt;
    return static_cast<uint16_t>(*number);
}

}  // namespace

void dispatchCommand(std::string_view rawLine, CommandHandlers& handlers) {
    const std::string_view line = unicode::trimWhitespaceAndNewlines(rawLine);
    if (line.empty()) return;
    const auto fields = splitFields(line);
    const auto command = recognise(fields[0]);
    if (!command) return;
    const size_t n = fields.size();

    switch (*command) {
    case Command::Keyframe:
        handlers.keyframe(keyframeNumber(fields));
        return;
    case Command::Stream: {
        const auto fps = optionalField<int64_t>(fields, 1, parseIntField);
        auto quality = optionalField<double>(fields, 2, parseDoubleField);
        if (quality) *quality /= 100;
        const auto scale = optionalField<double>(fields, 3, parseDoubleField);
        handlers.stream(fps, quality, scale);
        return;
    }
    case Command::Move:
        if (n < 3) return;
        if (const auto d = twoDoubles(fields)) handlers.moveBy(d->first, d->second);
        return;
    case Command::Absolute:
        if (n < 3) return;
        if (const auto p = twoDoubles(fields)) {
            handlers.moveTo(p->first, p->second,
                            n > 3 ? std::optional<std::string_view>(fields[3]) : std::nullopt);
        }
        return;
    case Command::Click:
        handlers.click(n > 1 ? fields[1] : "left", n > 2 ? fields[2] : "click");
        return;
    case Command::Scroll: {
        if (n < 3) return;
        const auto h = parseInt32Field(fields[1]);
        const auto v = parseInt32Field(fields[2]);
        if (h && v) handlers.scroll(*h, *v);
        return;
    }
    case Command::Type:
        if (n >= 2) handlers.type(fields[1]);
        return;
    case Command::Key:
        if (n < 2) return;
        if (n > 2 && fields[2] == "down") {
            handlers.holdKeys(fields[1]);
        } else if (n > 2 && fields[2] == "up") {
            handlers.releaseKeys(fields[1]);
        } else {
            handlers.keyChord(fields[1]);
        }
        return;
    case Command::ClipSet:
        if (n >= 2) handlers.clipboardSet(fields[1]);
        return;
    case Command::ClipGet:
        handlers.clipboardGet();
        return;
    case Command::ReleaseAll:
        handlers.releaseAll();
        return;
    }
}

}  // namespace kestrim
