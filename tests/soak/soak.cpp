// A long run of random valid and invalid commands with streaming on, under a
// private Xvfb. Afterwards every byte of output has decoded as a packet, no
// key or button is held on the X server, and the agent's resident memory has
// not grown.
//
//   kestrim_soak AGENT SECONDS
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "client/command_line.h"
#include "core/base64.h"
#include "tests/support/agent_process.h"
#include "tests/support/xvfb.h"
#include "tests/x11/x11_fixtures.h"

namespace {

using namespace kestrim;
using namespace std::chrono;

class CommandMaker {
public:
    explicit CommandMaker(uint32_t seed) : random_(seed) {}

    std::string next() {
        switch (pick(16)) {
        case 0: return "M|" + number() + "|" + number();
        case 1: return "A|" + fraction() + "|" + fraction() + oneOf({"", "|click", "|rclick", "|dbl", "|down", "|up", "|CLICK"});
        case 2: return "C|" + oneOf({"left", "right", "middle", "center", "x", ""}) + "|" +
                       oneOf({"click", "dbl", "down", "up", "DOWN", "bogus"});
        case 3: return "S|" + std::to_string(pick(8001) - 4000) + "|" + std::to_string(pick(8001) - 4000);
        case 4: return "K|" + chord();
        case 5: return "T|" + base64::encode(text());
        case 6: return "CLIP_SET|" + base64::encode(text());
        case 7: return "CLIP_GET";
        case 8: return "STREAM|" + std::to_string(pick(62)) + "|" + std::to_string(pick(120)) + "|" + fraction();
        case 9: return "KEYFRAME";
        case 10: return "RELEASE_ALL";
        case 11: return "T|" + garbage();
        case 12: return "CLIP_SET|" + garbage();
        case 13: return garbage();
        case 14: return oneOf({"", "|", "M|1", "S|1.5|0", "A|nan|0", "STREAM|x|y|z", "K|", "K|++", "T|====", "m|1|1"});
        default: return "M|" + std::to_string(pick(21) - 10) + "|" + std::to_string(pick(21) - 10);
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string oneOf(std::initializer_list<const char*> options) { return *(options.begin() + pick(static_cast<int>(options.size()))); }
    std::string number() { return oneOf({"1", "-5", "0.5", "1e9", "-1e9", "nan", "inf", "0x10", "12abc", ""}); }
    std::string fraction() { return std::to_string(std::uniform_real_distribution<double>(-0.2, 1.2)(random_)); }
    std::string chord() {
        static const char* pieces[] = {"cmd", "ctrl", "alt", "shift", "a", "Z", "1", "F5", "tab", "left", "DEL",
                                       "bksp", "space", "foo", "", "win_d", "alt_tab", "é"};
        std::string c;
        for (int i = 0, n = 1 + pick(8); i < n; ++i) c += std::string(i ? "+" : "") + pieces[pick(18)];
        return c;
    }
    std::string text() {
        static const char* pieces[] = {"a", "Z", " ", "\t", "\n", "é", "ж", "€", "😀", "|", "\r\n", "\b"};
        std::string t;
        for (int i = 0, n = pick(30); i < n; ++i) t += pieces[pick(12)];
        return t;
    }
    std::string garbage() {
        std::string g;
        for (int i = 0, n = pick(40); i < n; ++i) {
            char c = static_cast<char>(pick(256));
            if (c != '\n') g += c;
        }
        return g;
    }

    std::mt19937 random_;
};

class ResidentPeaks {
public:
    explicit ResidentPeaks(double duration_s) : duration_s_(duration_s) {}

    void add(double at_s, long kilobytes) {
        if (at_s >= duration_s_ * 2 / 3) last_ = std::max(last_, kilobytes);
        else if (at_s >= duration_s_ / 3) middle_ = std::max(middle_, kilobytes);
    }
    long middle() const { return middle_; }
    long last() const { return last_; }
    double growthPercent() const { return middle_ > 0 ? 100.0 * (last_ - middle_) / middle_ : 0; }

private:
    double duration_s_;
    long middle_ = -1, last_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kestrim_soak AGENT SECONDS\n";
        return 2;
    }
    const double duration_s = std::stod(argv[2]);
    test::Xvfb server(1280, 800);
    // Writing and reading happen on two threads; they share no state.
    // glibc raises its mapping threshold to the size of the largest block
    // freed, so after the first stream change frame buffers come from the
    // heap, and with the random sizes the scales here make, its high-water
    // mark climbs in steps whenever a size fits no hole. A fixed threshold
    // keeps each frame buffer its own mapping, returned when freed: what stays
    // resident is then what the agent holds, which is what this run checks.
    test::AgentProcess agent(argv[1], {.environment = {server.environment(), "MALLOC_MMAP_THRESHOLD_=131072"},
                                       .unsetDisplay = false,
                                       .eventLog = false});

    std::atomic<bool> failed{false};
    std::atomic<long> packets{0}, frames{0};
    std::thread reader([&] {
        try {
            // Until the output ends: the agent exits after its input closes.
            while (auto p = agent.nextPacket(seconds(30))) {
                ++packets;
                if (std::holds_alternative<client::VideoFrame>(*p)) ++frames;
            }
        } catch (const std::exception& e) {
            std::cerr << "soak: output failed to decode: " << e.what() << "\n";
            failed = true;
        }
    });

    CommandMaker maker(12345);
    const std::string keepStreaming = client::CommandLine::stream(30, 60, 0.5).text();
    agent.writeLine(keepStreaming);
    // Resident memory at one instant swings by megabytes with the frame size of
    // the moment (the commands change the scale many times a second), so the
    // check compares the peaks of two windows: the middle third of the run
    // against the last third. A leak raises the later peak; a swing does not.
    ResidentPeaks peaks(duration_s);
    const auto start = steady_clock::now();
    auto nextSample = start;
    long commands = 0;
    for (auto now = start; duration<double>(now - start).count() < duration_s && !failed; now = steady_clock::now()) {
        // Raw lines, malformed ones included: the client's builders would refuse them.
        agent.writeLine(maker.next());
        ++commands;
        if (commands % 50 == 0) agent.writeLine(keepStreaming);
        if (now >= nextSample) {
            peaks.add(duration<double>(now - start).count(), agent.residentKilobytes());
            nextSample = now + milliseconds(100);
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    agent.closeInput();
    reader.join();
    const auto status = agent.wait(seconds(20));
    const bool held = test::inputHeldOnServer(server.display());

    std::printf("soak: %.0f s, %ld commands, %ld packets decoded (%ld frames), peak memory %ld kB in the middle third "
                "and %ld kB in the last (%+.1f%%), exit %d, %s\n",
                duration_s, commands, packets.load(), frames.load(), peaks.middle(), peaks.last(), peaks.growthPercent(),
                status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, held ? "INPUT LEFT HELD" : "nothing held");
    const bool ok = !failed && test::exitedCleanly(status) && !held && peaks.middle() > 0 &&
                    peaks.growthPercent() <= 5.0 && agent.standardError().empty();
    return ok ? 0 : 1;
}
