#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/support/xvfb.h"
#include "tests/x11/shell_run.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string tool() { return KESTRIM_TOOL; }

// One value of ffprobe's report on a file, such as "format=duration" or
// "stream=nb_read_packets" (packets counted).
std::string probe(const fs::path& file, const std::string& entry) {
    const CommandResult r = run("", "ffprobe -v error -count_packets -show_entries " + entry +
                                        " -of default=noprint_wrappers=1:nokey=1 " + file.string());
    return r.output.substr(0, r.output.find('\n'));
}

// Each frame's time, as a player reads it.
std::vector<double> frameTimes(const fs::path& file) {
    const std::string command = "ffprobe -v error -show_entries packet=pts_time -of csv=p=0 " + file.string();
    std::istringstream lines(run("", command).output);
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) times.push_back(std::stod(line));
    return times;
}

// Every frame decoded to RGB, one image a frame, as many as the file holds.
std::vector<DecodedImage> decodedFrames(const fs::path& file, int width, int height) {
    const std::string rgb = run("", "ffmpeg -v error -i " + file.string() +
                                        " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -").output;
    const size_t size = static_cast<size_t>(width) * height * 3;
    std::vector<DecodedImage> frames;
    for (size_t at = 0; at + size <= rgb.size(); at += size)
        frames.push_back({width, height, std::vector<uint8_t>(rgb.begin() + at, rgb.begin() + at + size)});
    return frames;
}

// Where the red window's left edge is along a row of the frame.
std::optional<int> redFrom(const DecodedImage& frame, int y) {
    for (int x = 0; x < frame.width; ++x)
        if (near(frame.at(x, y), {220, 30, 30})) return x;
    return std::nullopt;
}

// A window moves twice, a second apart, while the tool records at half
// size; the video's frames show it at each place, at the times it was there.
TEST(KestrimRecord, VideoFilesHoldTheFramesAtTheTimesTheyCame) {
    for (const char* extension : {"mkv", "avi"}) {
        SCOPED_TRACE(extension);
        Xvfb server(640, 480);
        Painter painter(server);
        painter.fill({0, 0, 0});
        const Window window = painter.window({220, 30, 30}, 40, 200, 80, 80);
        const fs::path file = freshDirectory("video") / (std::string("out.") + extension);

        CommandResult recorded;
        std::thread recorder([&] {
            recorded = run(server.environment(), tool() + " record " + file.string() + " --seconds 3 --scale 0.5");
        });
        std::this_thread::sleep_for(1s);
        painter.move(window, 280, 200);
        std::this_thread::sleep_for(1s);
        painter.move(window, 520, 200);
        recorder.join();
        ASSERT_EQ(recorded.exitCode, 0) << recorded.output;

        const std::string frames = probe(file, "stream=nb_read_packets");
        EXPECT_NE(recorded.output.find("wrote " + frames + " frames of 320x240, 3.0 s"), std::string::npos)
            << recorded.output;
        EXPECT_EQ(probe(file, "stream=codec_name"), "mjpeg");
        EXPECT_EQ(probe(file, "stream=width"), "320");
        EXPECT_EQ(probe(file, "stream=height"), "240");
        EXPECT_NEAR(std::stod(probe(file, "format=duration")), 3.0, 0.11);

        const auto times = frameTimes(file);
        const auto decoded = decodedFrames(file, 320, 240);
        ASSERT_EQ(decoded.size(), times.size());
        ASSERT_EQ(std::to_string(times.size()), frames);
        // The window's place in each frame, and when each place was first seen.
        std::vector<std::pair<int, double>> places;
        for (size_t i = 0; i < decoded.size(); ++i) {
            const auto x = redFrom(decoded[i], 120);
            ASSERT_TRUE(x) << "frame " << i;
            if (places.empty() || std::abs(places.back().first - *x) > 3) places.emplace_back(*x, times[i]);
        }
        ASSERT_EQ(places.size(), 3u);
        EXPECT_NEAR(places[0].first, 20, 2);
        EXPECT_NEAR(places[1].first, 140, 2);
        EXPECT_NEAR(places[2].first, 260, 2);
        EXPECT_EQ(places[0].second, 0.0);
        // A second between the moves, on a screen that sent few frames in between.
        EXPECT_NEAR(places[2].second - places[1].second, 1.0, 0.25);
    }
}

// Ctrl+C in a terminal reaches the tool and the agent alike; the video is
// closed all the same, complete with its length.
TEST(KestrimRecord, CtrlCEndsTheRecordingWithTheFileComplete) {
    Xvfb server(640, 480);
    ScreenChurn churn(server);
    const fs::path dir = freshDirectory("interrupted");
    const fs::path file = dir / "out.mkv";
    const pid_t recorder = fork();
    if (recorder == 0) {
        setpgid(0, 0);  // a terminal's foreground group: the tool and the agent it starts
        const std::string command = "exec env " + server.environment() + " " + tool() + " record " + file.string() +
                                    " --fps 20 >" + (dir / "output").string() + " 2>&1";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(recorder, recorder);
    std::this_thread::sleep_for(1500ms);
    kill(-recorder, SIGINT);
    int status = 0;
    waitpid(recorder, &status, 0);
    std::ifstream output(dir / "output");
    const std::string said((std::istreambuf_iterator<char>(output)), {});
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_NE(said.find("Ctrl+C stops"), std::string::npos) << said;
    const std::string duration = probe(file, "format=duration");
    ASSERT_NE(duration.find_first_of("0123456789"), std::string::npos) << duration;
    EXPECT_GT(std::stod(duration), 0.8);
    EXPECT_LT(std::stod(duration), 1.6);
    EXPECT_GT(std::stoi(probe(file, "stream=nb_read_packets")), 10);
}

TEST(KestrimRecord, DirectoriesHoldNumberedFramesAndTheCursorTrack) {
    Xvfb server(640, 480);
    const fs::path dir = freshDirectory("record");
    const CommandResult r =
        run(server.environment(), tool() + " record " + dir.string() + " --seconds 2 --fps 5 --scale 0.5");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    int frames = 0;
    for (const auto& entry : fs::directory_iterator(dir)) frames += entry.path().extension() == ".jpg";
    EXPECT_GE(frames, 1);
    EXPECT_NE(r.output.find("wrote " + std::to_string(frames) + " frames"), std::string::npos) << r.output;
    std::ifstream track(dir / "cursor.csv");
    std::string header, first;
    std::getline(track, header);
    std::getline(track, first);
    EXPECT_EQ(header, "seconds,source,x,y,width,height,frame");
    EXPECT_EQ(first.substr(0, first.find(',', 2)), "0,frame");  // times count from the first frame
    const auto image = decodeJpegFile(dir / "frame-000001.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 240);
}

TEST(KestrimRecord, RefusesWhatItCannotWrite) {
    const fs::path dir = freshDirectory("refused");
    const struct {
        std::string arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {"record " + (dir / "out.mp4").string(), 2, "FILE.mkv or FILE.avi"},
        {"record " + (dir / "missing" / "out.mkv").string() + " --seconds 1", 1, "cannot write"},
        {"record out.mkv --seconds 0", 2, "--seconds must be above 0"},
        {"record out.mkv --fps 0", 2, "--fps must be 1..60"},
    };
    for (const auto& c : cases) {
        const CommandResult r = run("", tool() + " " + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace kestrim::test
