#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The types a Wayland clipboard carries text as: the agent offers its text
// as each of them, and takes another application's as the first of them
// that it offers.
namespace kestrim::linux_common {

inline constexpr std::array<std::string_view, 5> kTextTypes{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                                            "TEXT", "STRING"};

// The first of kTextTypes among `offered`; nothing when none is.
std::optional<std::string_view> preferredTextType(std::span<const std::string> offered);
// `utf8` (valid UTF-8) as `type` carries it: STRING is Latin-1, as on X11.
std::string bytesForType(std::string_view type, std::string_view utf8);
// Bytes received as `type`, as valid UTF-8.
std::string textFromType(std::string_view type, std::string bytes);

}  // namespace kestrim::linux_common
