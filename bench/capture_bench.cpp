// Streams a changing 1920x1080 screen with the agent, with a bare reference
// loop and with ffmpeg, and prints frames per second, CPU per frame, bytes
// per frame, CPU on a still screen and the time from a change on screen to
// its frame on standard output. The screen changes whole, in a 300x40
// region, or in a terminal receiving text; every frame is decoded and
// checked. Run by bench/run-capture, not by the tests.
//
// The two sides of each ratio stream at the same time, for the same window:
// the agent and the bare loop on one screen, or the agent on two screens
// with different workloads. The CPU a frame costs on a shared machine can
// drift by half within a minute, which turns ratios of runs taken one after
// the other into noise; side by side, the drift falls on both.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_capture_loop.h"
#include "bench/child.h"
#include "bench/screen_load.h"
#include "client/packet_decoder.h"
#include "tests/support/xvfb.h"

namespace kestrim::bench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double envSeconds(const char* name, double fallback) {
    const char* value = std::getenv(name);
    return value ? std::atof(value) : fallback;
}

const double kWarmup = envSeconds("KESTRIM_BENCH_WARMUP", 3);
const double kWindow = envSeconds("KESTRIM_BENCH_SECONDS", 10);
// Subjects take turns, so that a passing load on the machine spreads over
// all of them; each figure is the median of its rounds.
const int kRounds = static_cast<int>(envSeconds("KESTRIM_BENCH_ROUNDS", 3));

struct Counts {
    long frames = 0;
    uint64_t bytes = 0;
};

struct Measurement {
    std::string subject;
    double seconds = 0;
    double cpuSeconds = 0;
    Counts counts;

    double fps() const { return counts.frames / seconds; }
    double cpuPercent() const { return 100 * cpuSeconds / seconds; }
    double cpuMsPerFrame() const { return counts.frames ? 1000 * cpuSeconds / counts.frames : 0; }
    double kilobytesPerFrame() const { return counts.frames ? counts.bytes / 1024.0 / counts.frames : 0; }
};

struct Stream {
    int fd;
    std::function<void(const uint8_t*, size_t)> consume;
};

// Reads for `seconds`, handing each chunk of each stream to its `consume`;
// false when a stream ended first.
bool pump(const std::vector<Stream>& streams, double seconds) {
    const auto start = Clock::now();
    std::vector<uint8_t> buffer(1 << 20);
    std::vector<pollfd> fds;
    for (const Stream& stream : streams) fds.push_back(pollfd{stream.fd, POLLIN, 0});
    for (;;) {
        const double left = seconds - secondsSince(start);
        if (left <= 0) return true;
        if (poll(fds.data(), fds.size(), static_cast<int>(left * 1000) + 1) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n <= 0) return false;
            streams[i].consume(buffer.data(), static_cast<size_t>(n));
        }
    }
}

bool pump(int fd, double seconds, const std::function<void(const uint8_t*, size_t)>& consume) {
    return pump({Stream{fd, consume}}, seconds);
}

// Whether the frame's JPEG decodes, at an eighth of its size for speed, and
// is as large as its header says.
bool decodes(const client::VideoFrame& frame) {
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    auto* data = const_cast<unsigned char*>(frame.jpeg.data());
    bool ok = tjDecompressHeader3(d, data, frame.jpeg.size(), &w, &h, &sub, &space) == 0 && w == frame.width &&
              h == frame.height;
    if (ok) {
        const int sw = (w + 7) / 8, sh = (h + 7) / 8;
        std::vector<uint8_t> rgb(static_cast<size_t>(sw) * sh * 3);
        ok = tjDecompress2(d, data, frame.jpeg.size(), rgb.data(), sw, 0, sh, TJPF_RGB, 0) == 0;
    }
    tjDestroy(d);
    return ok;
}

// Counts video packets in the agent's format, each decoded and checked.
class PacketCounter {
public:
    void operator()(const uint8_t* data, size_t size) {
        decoder_.feed(std::span(data, size));
        while (auto packet = decoder_.next()) {
            if (auto* frame = std::get_if<client::VideoFrame>(&*packet)) {
                if (!decodes(*frame)) throw std::runtime_error("a frame does not decode to its size");
                ++counts.frames;
                counts.bytes += 20 + frame->jpeg.size();
            }
        }
    }
    Counts counts;

private:
    client::PacketDecoder decoder_;
};

// A process streaming video packets, and what it is called in the tables.
struct Subject {
    std::string name;
    std::unique_ptr<Child> child;
};

// Measures the subjects over the same window, all streaming at once.
std::vector<Measurement> measureTogether(const std::vector<Subject>& subjects) {
    std::vector<PacketCounter> counters(subjects.size());
    std::vector<Stream> streams;
    for (size_t i = 0; i < subjects.size(); ++i)
        streams.push_back(Stream{subjects[i].child->out(), std::ref(counters[i])});
    bool running = pump(streams, kWarmup);
    std::vector<double> cpu;
    for (size_t i = 0; i < subjects.size(); ++i) {
        counters[i].counts = {};
        cpu.push_back(subjects[i].child->cpuSeconds());
    }
    const auto start = Clock::now();
    running = running && pump(streams, kWindow);
    const double seconds = secondsSince(start);
    std::vector<Measurement> measured;
    for (size_t i = 0; i < subjects.size(); ++i)
        measured.push_back(Measurement{subjects[i].name, seconds, subjects[i].child->cpuSeconds() - cpu[i],
                                       counters[i].counts});
    if (!running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string reports;
        for (const Subject& subject : subjects)
            reports += "\n  " + subject.name + ": " + subject.child->endReport().value_or("still running");
        throw std::runtime_error("a subject ended early:" + reports);
    }
    return measured;
}

std::string scaleName(double scale) { return scale == 1.0 ? "1.0" : "0.5"; }

Subject agentOn(const std::string& display, double scale, const std::string& name) {
    auto agent = std::make_unique<Child>(std::vector<std::string>{KESTRIM_AGENT},
                                         std::vector<std::string>{"DISPLAY=" + display});
    agent->write("STREAM|60|80|" + scaleName(scale) + "\n");
    return Subject{name, std::move(agent)};
}

Subject bareLoopOn(const std::string& display, const std::string& self, double scale) {
    return Subject{"bare loop at " + scaleName(scale),
                   std::make_unique<Child>(std::vector<std::string>{self},
                                           std::vector<std::string>{"DISPLAY=" + display,
                                                                    "KESTRIM_BENCH_BARE_SCALE=" + scaleName(scale)})};
}

// ffmpeg's frame count comes from its progress report on standard error.
std::optional<Measurement> measureFfmpeg(const std::string& display, double scale) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return std::nullopt;
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-progress", "pipe:2",
                                  "-stats_period", "0.1", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "60",
                                  "-video_size", "1920x1080", "-i", display};
    if (scale != 1.0) argv.insert(argv.end(), {"-vf", "scale=960:540:flags=bilinear"});
    argv.insert(argv.end(), {"-c:v", "mjpeg", "-q:v", "6", "-f", "mjpeg", "pipe:1"});
    Child ffmpeg(argv, {});
    long lastFrame = 0;
    std::string progress;
    uint64_t bytes = 0;
    auto run = [&](double seconds) {
        const auto start = Clock::now();
        std::vector<char> buffer(1 << 20);
        while (secondsSince(start) < seconds) {
            pollfd fds[2] = {{ffmpeg.out(), POLLIN, 0}, {ffmpeg.err(), POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents) bytes += static_cast<uint64_t>(std::max<ssize_t>(0, read(ffmpeg.out(), buffer.data(), buffer.size())));
            if (fds[1].revents) {
                const ssize_t n = read(ffmpeg.err(), buffer.data(), buffer.size());
                if (n <= 0) return;
                progress.append(buffer.data(), static_cast<size_t>(n));
                size_t at;
                while ((at = progress.find('\n')) != std::string::npos) {
                    const std::string line = progress.substr(0, at);
                    progress.erase(0, at + 1);
                    if (line.rfind("frame=", 0) == 0) lastFrame = std::atol(line.c_str() + 6);
                }
            }
        }
    };
    run(kWarmup);
    const long frames = lastFrame;
    const uint64_t startBytes = bytes;
    const double cpu = ffmpeg.cpuSeconds();
    const auto start = Clock::now();
    run(kWindow);
    return Measurement{"ffmpeg x11grab mjpeg -q:v 6 at " + scaleName(scale), secondsSince(start),
                       ffmpeg.cpuSeconds() - cpu, Counts{lastFrame - frames, bytes - startBytes}};
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU of a TurboJPEG encode of one 1080p frame of the loaded screen.
double encodeMilliseconds(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 1920, 1080, AllPlanes, ZPixmap);
    tjhandle compressor = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int runs = 30;
    const double start = threadCpuSeconds();
    for (int i = 0; i < runs; ++i)
        tjCompress2(compressor, reinterpret_cast<unsigned char*>(image->data), 1920, image->bytes_per_line, 1080,
                    TJPF_BGRX, &jpeg, &size, TJSAMP_420, 80, 0);
    const double ms = 1000 * (threadCpuSeconds() - start) / runs;
    tjFree(jpeg);
    tjDestroy(compressor);
    XDestroyImage(image);
    XCloseDisplay(display);
    return ms;
}

// The centre pixel of a frame, decoded at an eighth of its size.
std::optional<uint32_t> centreColour(const std::vector<uint8_t>& jpeg) {
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    auto* data = const_cast<unsigned char*>(jpeg.data());
    std::optional<uint32_t> colour;
    if (tjDecompressHeader3(d, data, jpeg.size(), &w, &h, &sub, &space) == 0) {
        const int sw = (w + 7) / 8, sh = (h + 7) / 8;
        std::vector<uint8_t> rgb(static_cast<size_t>(sw) * sh * 3);
        if (tjDecompress2(d, data, jpeg.size(), rgb.data(), sw, 0, sh, TJPF_RGB, 0) == 0) {
            const size_t i = (static_cast<size_t>(sh / 2) * sw + sw / 2) * 3;
            colour = uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2];
        }
    }
    tjDestroy(d);
    return colour;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 10) return false;
    return true;
}

// Milliseconds from painting the root window a new colour to the arrival of
// the first frame that shows it, over several changes at random moments.
std::vector<double> changeToFrameLatencies(const std::string& name, int changes) {
    Display* display = XOpenDisplay(name.c_str());
    const Window root = DefaultRootWindow(display);
    Child agent({KESTRIM_AGENT}, {"DISPLAY=" + name});
    agent.write("STREAM|60|80|1.0\n");
    client::PacketDecoder decoder;
    std::vector<client::VideoFrame> frames;
    auto collect = [&](const uint8_t* data, size_t size) {
        decoder.feed(std::span(data, size));
        while (auto packet = decoder.next())
            if (auto* f = std::get_if<client::VideoFrame>(&*packet)) frames.push_back(std::move(*f));
    };
    pump(agent.out(), 1.0, collect);
    std::mt19937 random(7);
    std::vector<double> latencies;
    for (int i = 0; i < changes; ++i) {
        pump(agent.out(), 0.05 + (random() % 200) / 1000.0, collect);
        frames.clear();
        const uint32_t colour = 0x203040 + static_cast<uint32_t>(i * 0x0B1713) % 0xC0C0C0;
        XSetWindowBackground(display, root, colour);
        XClearWindow(display, root);
        XSync(display, False);
        const auto painted = Clock::now();
        std::optional<double> latency;
        while (!latency && secondsSince(painted) < 2) {
            pump(agent.out(), 0.001, [&](const uint8_t* data, size_t size) {
                collect(data, size);
                for (const auto& f : frames)
                    if (!latency && centreColour(f.jpeg) && near(*centreColour(f.jpeg), colour))
                        latency = 1000 * secondsSince(painted);
                frames.clear();
            });
        }
        if (latency) latencies.push_back(*latency);
    }
    XCloseDisplay(display);
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

void print(const Measurement& m) {
    std::printf("%-36s %7.1f fps %7.1f %%cpu %7.2f ms cpu/frame %8.1f KiB/frame\n", m.subject.c_str(), m.fps(),
                m.cpuPercent(), m.cpuMsPerFrame(), m.kilobytesPerFrame());
    std::fflush(stdout);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Summary {
    std::string subject;
    double fps = 0, cpuPercent = 0, cpuMsPerFrame = 0, kilobytesPerFrame = 0;
};

Summary summarise(const std::vector<Measurement>& runs) {
    auto of = [&](double (Measurement::*figure)() const) {
        std::vector<double> values;
        for (const auto& run : runs) values.push_back((run.*figure)());
        return median(values);
    };
    return Summary{runs.front().subject, of(&Measurement::fps), of(&Measurement::cpuPercent),
                   of(&Measurement::cpuMsPerFrame), of(&Measurement::kilobytesPerFrame)};
}

void print(const Summary& s) {
    std::printf("  median %-29s %7.1f fps %7.1f %%cpu %7.2f ms cpu/frame %8.1f KiB/frame\n", s.subject.c_str(), s.fps,
                s.cpuPercent, s.cpuMsPerFrame, s.kilobytesPerFrame);
}

// The first subject's CPU per frame against the second's, in rounds of both
// streaming side by side: each round, the medians, and the median of the
// rounds' ratios.
struct Pairing {
    Summary first, second;
    double ratio = 0;
};

Pairing measureSideBySide(const std::function<std::vector<Subject>()>& subjects) {
    std::vector<Measurement> first, second;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<Measurement> both = measureTogether(subjects());
        print(both[0]);
        print(both[1]);
        first.push_back(both[0]);
        second.push_back(both[1]);
        ratios.push_back(both[0].cpuMsPerFrame() / both[1].cpuMsPerFrame());
    }
    const Pairing pairing{summarise(first), summarise(second), median(ratios)};
    print(pairing.first);
    print(pairing.second);
    return pairing;
}

std::string agentName(double scale) { return "agent STREAM|60|80|" + scaleName(scale); }

// The agent against the bare loop, and for the full screen against ffmpeg,
// on each workload.
void measureAgainstBareLoop(const std::string& display, const std::string& self) {
    for (Workload workload : {Workload::FullScreen, Workload::SmallRegion, Workload::TerminalText}) {
        ScreenLoad load(display, workload);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (double scale : {1.0, 0.5}) {
            std::printf("%s, scale %s: the agent and the bare loop side by side\n", workloadName(workload),
                        scaleName(scale).c_str());
            const Pairing pairing = measureSideBySide([&] {
                std::vector<Subject> subjects;
                subjects.push_back(agentOn(display, scale, agentName(scale)));
                subjects.push_back(bareLoopOn(display, self, scale));
                return subjects;
            });
            // ffmpeg takes its turn after them: its ratio is the one left to drift.
            std::vector<Measurement> ffmpeg;
            for (int round = 0; workload == Workload::FullScreen && round < kRounds; ++round) {
                if (auto m = measureFfmpeg(display, scale)) print(ffmpeg.emplace_back(*m));
            }
            std::optional<Summary> f;
            if (!ffmpeg.empty()) print(*(f = summarise(ffmpeg)));
            std::printf("  agent cpu/frame: %.2f x the bare loop's", pairing.ratio);
            if (f) std::printf(", %.2f x ffmpeg's", pairing.first.cpuMsPerFrame / f->cpuMsPerFrame);
            std::printf("\n\n");
        }
    }
}

// The agent's frames of the small workloads against its full-screen frames:
// the full screen on one server, the small workload on another, both
// streamed at once.
void measureAgainstFullScreen(const std::string& display, const std::string& other) {
    ScreenLoad full(display, Workload::FullScreen);
    for (Workload workload : {Workload::SmallRegion, Workload::TerminalText}) {
        ScreenLoad load(other, workload);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (double scale : {1.0, 0.5}) {
            std::printf("%s against the full screen, scale %s, on two screens side by side\n",
                        workloadName(workload), scaleName(scale).c_str());
            const Pairing pairing = measureSideBySide([&] {
                std::vector<Subject> subjects;
                subjects.push_back(agentOn(other, scale, agentName(scale) + ", " + workloadName(workload)));
                subjects.push_back(agentOn(display, scale, agentName(scale) + ", full screen"));
                return subjects;
            });
            std::printf("  agent cpu/frame: %.2f x the agent's full-screen frames\n\n", pairing.ratio);
        }
    }
}

// On a still screen the agent sends no frames, so CPU per frame means
// nothing: the figure is the share of a core, against the bare loop's, which
// encodes the screen 60 times a second all the same.
void measureStillScreen(const std::string& display, const std::string& self) {
    for (double scale : {1.0, 0.5}) {
        std::vector<Subject> subjects;
        subjects.push_back(agentOn(display, scale, agentName(scale)));
        subjects.push_back(bareLoopOn(display, self, scale));
        const std::vector<Measurement> both = measureTogether(subjects);
        std::printf("still screen, scale %s: the agent uses %.2f %% of a core, %ld frames; the bare loop %.1f %%\n",
                    scaleName(scale).c_str(), both[0].cpuPercent(), both[0].counts.frames, both[1].cpuPercent());
    }
}

int runBenchmark(const std::string& self) {
    test::Xvfb server(1920, 1080), other(1920, 1080);
    const std::string display = server.display();
    std::printf("1920x1080 Xvfb %s and %s, %.0f s warm-up, %.0f s measured per round\n\n", display.c_str(),
                other.display().c_str(), kWarmup, kWindow);

    double encodeMs = 0;
    {
        ScreenLoad load(display);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        encodeMs = encodeMilliseconds(display);
    }
    measureAgainstBareLoop(display, self);
    measureAgainstFullScreen(display, other.display());
    measureStillScreen(display, self);
    const auto latencies = changeToFrameLatencies(display, 30);
    if (!latencies.empty()) {
        std::printf("change to frame on standard output (%zu changes): median %.1f ms, 90th %.1f ms, max %.1f ms\n",
                    latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 9 / 10],
                    latencies.back());
    }
    std::printf("budget: one frame interval (16.7 ms) + one 1080p encode (%.1f ms) = %.1f ms\n", encodeMs,
                16.7 + encodeMs);
    return 0;
}

}  // namespace
}  // namespace kestrim::bench

int main(int, char** argv) {
    if (const char* scale = std::getenv("KESTRIM_BENCH_BARE_SCALE"))
        return kestrim::bench::runBareCaptureLoop(std::atof(scale), 60);
    try {
        return kestrim::bench::runBenchmark(argv[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
}
