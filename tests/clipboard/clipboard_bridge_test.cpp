#include <gtest/gtest.h>

#include "core/base64.h"
#include "tests/support/sim_agent.h"

namespace kestrim::test {
namespace {

std::string repeat(std::string_view unit, size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

std::string clipSet(std::string_view text) { return "CLIP_SET|" + base64::encode(text) + "\n"; }
std::string clipReply(std::string_view text) { return "CLIP|" + base64::encode(text); }

struct Case {
    std::string name;
    std::optional<std::string> before;  // nothing: the pasteboard holds an image only
    std::string input;
    std::vector<std::string> replies;
    std::optional<std::string> after;
    bool writesFail = false;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
    const std::string mebibyte = repeat("\xC3\xA9", 524288);  // "é" x 524288: exactly 1,048,576 bytes
    const std::string overLimit = mebibyte + "a";  // its Base64 is as long as the limit's: 1,398,104
    const std::string straddling = repeat("a", 1048575) + "\xC3\xA9";
    const std::string awkward = "a|b\nc\r\nd\xE2\x80\xA8|\xF0\x9F\x98\x80\n";
    const std::string refusedSet = "CLIP_SET|" + repeat("A", 1398110) + "\n";
    return {
        {"EmptyFieldClears", "old", "CLIP_SET|\nCLIP_GET\n", {"OK|CLIP_SET", "CLIP|"}, std::nullopt},
        {"MissingFieldIsIgnored", "old", "CLIP_SET\n", {}, "old"},
        {"ExactlyTheLimitIsAccepted", "old", clipSet(mebibyte) + "CLIP_GET\n",
         {"OK|CLIP_SET", clipReply(mebibyte)}, mebibyte},
        {"OneByteOverTheLimitIsRefused", "old", clipSet(overLimit), {}, "old"},
        {"OverlongFieldIsRefused", "old", refusedSet, {}, "old"},
        {"BlankInsideIsRefused", "old", "CLIP_SET|aGVs bG8=\n", {}, "old"},
        {"BlankAtTheFieldStartIsRefused", "old", "CLIP_SET| aGVsbG8=\n", {}, "old"},
        {"StarInsideIsRefused", "old", "CLIP_SET|aGVs*G8=\n", {}, "old"},
        {"MissingPaddingIsRefused", "old", "CLIP_SET|aGk\n", {}, "old"},
        {"NotUtf8IsRefused", "old", "CLIP_SET|/w==\n", {}, "old"},
        {"BarsAndLineBreaksSurvive", "old", clipSet(awkward) + "CLIP_GET\n",
         {"OK|CLIP_SET", clipReply(awkward)}, awkward},
        {"FurtherFieldsAreIgnored", "old", "CLIP_SET|aGk=|more|fields\nCLIP_GET|x\n",
         {"OK|CLIP_SET", "CLIP|aGk="}, "hi"},
        {"ImageOnlyReadsAsEmpty", std::nullopt, "CLIP_GET\n", {"CLIP|"}, std::nullopt},
        {"GetCutsInsideACharacter", straddling, "CLIP_GET\n",
         {clipReply(straddling.substr(0, 1048576))}, straddling},
        {"FailedWriteIsNotReportedAsSuccess", "old", "CLIP_SET|aGk=\nCLIP_SET|\nCLIP_GET\n",
         {"CLIP|b2xk"}, "old", true},
    };
}

class ClipboardCommands : public testing::TestWithParam<Case> {};

TEST_P(ClipboardCommands, ReplyAndLeaveThePasteboardAsExpected) {
    const Case& c = GetParam();
    SimAgent sim;
    sim.pasteboard().setText(c.before);
    sim.pasteboard().failWrites(c.writesFail);
    sim.serve(c.input);
    EXPECT_EQ(sim.texts(), c.replies);
    EXPECT_EQ(sim.pasteboard().text(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Table, ClipboardCommands, testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(ClipboardCommands, RefusedSetNeverTouchesThePasteboard) {
    SimAgent sim;
    sim.pasteboard().setText("old");
    sim.serve("CLIP_SET|/w==\nCLIP_SET|aGVs bG8=\nCLIP_SET|" + repeat("QUFB", 349528) + "\n");
    EXPECT_EQ(sim.pasteboard().operations(), std::vector<std::string>{"handOver"});
}

TEST(ClipboardCommands, SetClearsBeforeWritingAndEmptyTextOnlyClears) {
    SimAgent sim;
    sim.serve("CLIP_SET|aGk=\nCLIP_SET|\n");
    EXPECT_EQ(sim.pasteboard().operations(),
              (std::vector<std::string>{"clear", "writeText 2 bytes", "clear", "handOver"}));
}

}  // namespace
}  // namespace kestrim::test
