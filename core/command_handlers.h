#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrim {

// What the dispatcher calls once a line is recognised and its required
// arguments are present and well formed. Text arguments are passed on
// unchanged; each handler applies its own rules to them.
//
// Threads: called on the main thread only, one command at a time.
class CommandHandlers {
public:
    virtual ~CommandHandlers() = default;

    // `answerNumber`: the number a KEYFRAME gave itself (1..65535), which the
    // first frame taken after it carries; absent for a plain KEYFRAME.
    virtual void keyframe(std::optional<uint16_t> answerNumber) = 0;
    // Each setting is absent when its field was missing or invalid; quality
    // is already divided by 100.
    virtual void stream(std::optional<int64_t> fps, std::optional<double> quality,
                        std::optional<double> scale) = 0;
    virtual void moveBy(double dx, double dy) = 0;
    virtual void moveTo(double x, double y, std::optional<std::string_view> action) = 0;
    virtual void click(std::string_view button, std::string_view action) = 0;
    virtual void scroll(int32_t horizontal, int32_t vertical) = 0;
    virtual void type(std::string_view base64Text) = 0;
    virtual void keyChord(std::string_view chord) = 0;
    // K|chord|down and K|chord|up (the third field exactly so).
    virtual void holdKeys(std::string_view chord) = 0;
    virtual void releaseKeys(std::string_view chord) = 0;
    virtual void clipboardSet(std::string_view base64Text) = 0;
    virtual void clipboardGet() = 0;
    virtual void releaseAll() = 0;
};

}  // namespace kestrim
