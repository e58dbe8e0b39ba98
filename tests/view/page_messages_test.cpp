#include "tool/view/page_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base64.h"

namespace kestrim::tool::view {
namespace {

TEST(PageMessages, RebuildsTheAgentsInputCommands) {
    const std::pair<std::string, std::string> cases[] = {
        {"A|0.25|1", "A|0.25|1"},
        {"A|0|0.5|down", "A|0|0.5|down"},
        {"M|-3.5|2", "M|-3.5|2"},
        {"C|right|up", "C|right|up"},
        {"S|0|-90", "S|0|-90"},
        {"K|ctrl+shift+t", "K|ctrl+shift+t"},
        {"CLIP_SET|", "CLIP_SET|"},
        {"CLIP_GET", "CLIP_GET"},
    };
    for (const auto& [in, out] : cases) {
        const PageMessage message = parsePageMessage(in);
        EXPECT_EQ(message.kind, PageMessage::Kind::Input) << in;
        ASSERT_TRUE(message.command) << in;
        EXPECT_EQ(message.command->text(), out);
    }
    EXPECT_EQ(parsePageMessage("KEYFRAME").command->text(), "KEYFRAME");
}

TEST(PageMessages, ReadsThePagesOwnMessages) {
    using Kind = PageMessage::Kind;
    const std::pair<std::string, Kind> cases[] = {
        {"ACK", Kind::FrameDrawn}, {"JOIN", Kind::Join}, {"PONG", Kind::Pong}, {"RELEASE_ALL", Kind::Release}};
    for (const auto& [in, kind] : cases) EXPECT_EQ(parsePageMessage(in).kind, kind) << in;
    const PageMessage typed = parsePageMessage("T|aMOpbGxv");
    EXPECT_EQ(typed.kind, Kind::Typing);
    EXPECT_EQ(typed.text, "h\xC3\xA9llo");
    EXPECT_EQ(parsePageMessage("T|" + base64::encode(std::string(65536, 'x'))).text.size(), 65536u);
}

TEST(PageMessages, RefusesAnythingElse) {
    const std::string bad[] = {
        "", "ack", "HELLO", "STREAM|60|100|1", "A|0.5", "A|0.5|0.5|click|x", "A|nan|0", "A|inf|0", "A|2|0",
        "A|-0.1|0", "A|0.5|0.5|squeeze", "A| 0.5|0", "M|1e400|0", "C|left", "C|thumb|click", "S|1.5|0",
        "S|99999999999|0", "K|ctrl+c\nT|", "K", "T|!!!!", "T|aGk", "T|/w==", "CLIP_SET|", "RELEASE_ALL|now",
        "join", "PONG|1", "T", "T|" + base64::encode(std::string(65537, 'x')), "T|" + std::string(kMaxPageMessageBytes, 'A'),
    };
    for (const auto& message : bad) {
        if (message == "CLIP_SET|") continue;  // an empty clipboard is allowed
        EXPECT_THROW(parsePageMessage(message), BadPageMessage) << message.substr(0, 40);
    }
}

TEST(PageMessages, TakesTheLargestClipboardText) {
    const std::string encoded = base64::encode(std::string(1048576, 'x'));
    EXPECT_EQ(parsePageMessage("CLIP_SET|" + encoded).kind, PageMessage::Kind::Input);
    EXPECT_THROW(parsePageMessage("CLIP_SET|" + encoded + "AAAA"), BadPageMessage);
}

}  // namespace
}  // namespace kestrim::tool::view
