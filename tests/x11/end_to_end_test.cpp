#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/xvfb.h"
#include "tests/x11/event_recorder.h"
#include "tests/x11/shell_run.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string tool() { return KESTRIM_TOOL; }

TEST(KestrimTool, ScreenshotSavesTheScreenAsJpeg) {
    Xvfb server(800, 600);
    Painter(server).fill({200, 30, 60});
    const fs::path file = freshDirectory("shot") / "shot.jpg";
    const CommandResult r = run(server.environment(), tool() + " screenshot " + file.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto image = decodeJpegFile(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 800);
    EXPECT_EQ(image->height, 600);
    EXPECT_TRUE(near(image->at(400, 300), {200, 30, 60}));
}

TEST(KestrimTool, TypeAndKeyReachAnXClient) {
    Xvfb server(800, 600);
    EventRecorder recorder(server.display());
    CommandResult r = run(server.environment(), tool() + " type 'héllo'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string typed;
    for (const auto& e : recorder.waitFor([](const ReceivedEvent& e) { return e.text == "o"; })) typed += e.text;
    EXPECT_EQ(typed, "héllo");

    r = run(server.environment(), tool() + " key ctrl+c");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto events = recorder.waitFor(
        [](const ReceivedEvent& e) { return e.type == KeyPress && e.plainKeysym == XK_c; });
    EXPECT_TRUE(events.back().state & ControlMask);
}

// The agent skips names it does not know without a word; the tool refuses
// them first, so a typo presses nothing at all.
TEST(KestrimTool, UnknownKeyAndButtonNamesAreUsageErrorsBeforeAnythingIsPressed) {
    Xvfb server(800, 600);
    EventRecorder recorder(server.display());
    const struct {
        const char* arguments;
        const char* says;
    } cases[] = {
        {"key ctrl+nonsense", "unknown key name \"nonsense\" in \"ctrl+nonsense\""},
        {"key ctlr+c", "(did you mean ctrl?)"},
        {"key ctrl+a+b", "names two keys"},
        {"click rigth", "unknown button \"rigth\" (did you mean right?)"},
        {"click left dubble", "unknown click action \"dubble\" (did you mean double?)"},
    };
    for (const auto& c : cases) {
        const CommandResult r = run(server.environment(), tool() + " " + c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    // The agent's own words, in any case, still work: the first events the
    // window sees are those of this click.
    const CommandResult r = run(server.environment(), tool() + " click Center DBL");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto events = recorder.waitFor([](const ReceivedEvent& e) { return e.type == ButtonRelease; });
    const auto first = std::find_if(events.begin(), events.end(), [](const ReceivedEvent& e) { return e.type != MotionNotify; });
    ASSERT_NE(first, events.end());
    EXPECT_EQ(first->type, ButtonPress);
    EXPECT_EQ(first->button, 2u);
}

TEST(KestrimTool, ClipboardTextStaysAfterTheCommandReturns) {
    Xvfb server(800, 600);
    const std::string text = "kestrim ✓ | line one\nline two";
    const CommandResult set = run(server.environment(), tool() + " clip set '" + text + "'");
    ASSERT_EQ(set.exitCode, 0) << set.output;
    EXPECT_EQ(run(server.environment(), "xclip -o -selection clipboard").output, text);
    EXPECT_EQ(run(server.environment(), tool() + " clip get").output, text);

    // Another client takes the clipboard: the agent kept for it lets go.
    ASSERT_EQ(run(server.environment(), "sh -c 'printf other | xclip -i -selection clipboard >/dev/null 2>&1'").exitCode, 0);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(run(server.environment(), tool() + " clip get").output, "other");
}

TEST(KestrimTool, ExitCodesTellWhatWentWrong) {
    EXPECT_EQ(run("env -u DISPLAY", tool() + " key a").exitCode, 4);
    EXPECT_EQ(run("", tool() + " --agent /nonexistent/agent key a").exitCode, 3);
    EXPECT_EQ(run("", tool() + " click sideways").exitCode, 2);
    EXPECT_EQ(run("", tool() + " frobnicate").exitCode, 2);
    const CommandResult help = run("", tool() + " record --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--seconds"), std::string::npos);
}

// The README's run command, in the form that needs no person: a virtual
// display of its own, a terminal, a command typed into it between two
// screenshots. It drives the tool of the build under test, which need not be
// the one in build/.
TEST(FirstRun, DemoLeavesTwoScreenshotsThatDifferWhereTheCommandWasTyped) {
    const fs::path dir = freshDirectory("demo");
    const CommandResult r = run("env -u DISPLAY", std::string(KESTRIM_SOURCE_DIR) + "/scripts/demo --out " + dir.string() + " --kestrim " + tool());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto before = decodeJpegFile(dir / "before.jpg");
    const auto after = decodeJpegFile(dir / "after.jpg");
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->width, after->width);
    // Where the two differ: inside the terminal window (placed at 40,40), on its first lines.
    int minX = after->width, minY = after->height, maxX = -1, maxY = -1;
    for (int y = 0; y < after->height; ++y) {
        for (int x = 0; x < after->width; ++x) {
            if (near(before->at(x, y), after->at(x, y))) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    ASSERT_GE(maxX, 0) << "the screenshots are the same";
    EXPECT_GE(minX, 40);
    EXPECT_GE(minY, 40);
    EXPECT_LT(maxY, 40 + 120);
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The protocol guide's two examples, as the guide prints them and run as a
// reader of the guide would.
TEST(ProtocolGuide, ExamplesRunAsWritten) {
    const fs::path docs = fs::path(KESTRIM_SOURCE_DIR) / "docs";
    const std::string guide = fileText(docs / "protocol.md");
    for (const char* example : {"client_example.cpp", "python_example.py"})
        EXPECT_NE(guide.find(fileText(docs / "examples" / example)), std::string::npos) << example;


    Xvfb server(1280, 800);
    const fs::path dir = freshDirectory("examples");
    const std::string inDir = "cd " + dir.string() + " && " + server.environment() + " ";
    CommandResult cpp = run("", inDir + KESTRIM_CLIENT_EXAMPLE + " " + KESTRIM_AGENT);
    EXPECT_EQ(cpp.exitCode, 0) << cpp.output;
    EXPECT_NE(cpp.output.find("display 1280x800"), std::string::npos) << cpp.output;
    EXPECT_NE(cpp.output.find("frame 640x400"), std::string::npos) << cpp.output;
    EXPECT_NE(cpp.output.find("clipboard reply CLIP|"), std::string::npos) << cpp.output;
    EXPECT_TRUE(decodeJpegFile(dir / "example.jpg"));

    CommandResult python = run("", inDir + "python3 " + KESTRIM_SOURCE_DIR +
                                                         "/docs/examples/python_example.py " + KESTRIM_AGENT);
    EXPECT_EQ(python.exitCode, 0) << python.output;
    EXPECT_NE(python.output.find("frame 640 400"), std::string::npos) << python.output;
    EXPECT_NE(python.output.find("clipboard héllo | world"), std::string::npos) << python.output;
}

}  // namespace
}  // namespace kestrim::test
