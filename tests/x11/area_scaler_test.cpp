#include <gtest/gtest.h>
#include <libyuv/scale_argb.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/x11/area_scaler.h"

namespace kestrim::x11 {
namespace {

// A copy of an area of a monitor's pixels with a page that nothing may read
// right before its first byte, or right after the room the scaler may read
// past its end.
class GuardedCopy {
public:
    GuardedCopy(const std::vector<uint8_t>& monitor, int monitorWidth, const RowSpan& area, bool guardAfter)
        : stride_(static_cast<size_t>(area.right - area.left) * 4) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = stride_ * static_cast<size_t>(area.bottom - area.top) + AreaScaler::kOverreadBytes;
        const size_t pages = (bytes + page - 1) / page;
        mapped_ = (pages + 2) * page;
        base_ = static_cast<uint8_t*>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + (pages + 1) * page, page, PROT_NONE);
        data_ = base_ + page + (guardAfter ? pages * page - bytes : 0);
        for (int y = area.top; y < area.bottom; ++y)
            std::memcpy(data_ + stride_ * static_cast<size_t>(y - area.top),
                        monitor.data() + (static_cast<size_t>(y) * monitorWidth + area.left) * 4, stride_);
    }
    ~GuardedCopy() { munmap(base_, mapped_); }
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;

    const uint8_t* data() const { return data_; }
    size_t stride() const { return stride_; }

private:
    size_t stride_;
    size_t mapped_ = 0;
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
};

struct Scaling {
    int monitorWidth, monitorHeight, width, height;
};

// Scales `trials` areas of a random monitor, a third of them in a corner,
// each from a copy of just its source: every one must come out as the same
// area of the whole monitor scaled at once, and the scaler must read nothing
// outside the copy (a read past either end stops the test on a guard page).
void expectAreasAsInTheWholeScale(const Scaling& s, int trials, std::mt19937& random) {
    std::vector<uint8_t> monitor(static_cast<size_t>(s.monitorWidth) * s.monitorHeight * 4 + AreaScaler::kOverreadBytes);
    for (uint8_t& byte : monitor) byte = static_cast<uint8_t>(random());
    const AreaScaler scaler(s.monitorWidth, s.monitorHeight, s.width, s.height);
    std::vector<uint8_t> whole(static_cast<size_t>(s.width) * s.height * 4);
    scaler.scaleWhole(ImageView{monitor.data(), s.monitorWidth, s.monitorHeight, static_cast<size_t>(s.monitorWidth) * 4},
                      whole.data());
    std::vector<uint8_t> reference(whole.size());
    libyuv::ARGBScale(monitor.data(), s.monitorWidth * 4, s.monitorWidth, s.monitorHeight, reference.data(), s.width * 4,
                      s.width, s.height, libyuv::kFilterBilinear);
    ASSERT_EQ(whole, reference) << "the whole scale is libyuv's";
    for (int trial = 0; trial < trials; ++trial) {
        const int w = 1 + static_cast<int>(random() % std::max(1, s.monitorWidth / 3));
        const int h = 1 + static_cast<int>(random() % std::max(1, s.monitorHeight / 3));
        int left = static_cast<int>(random() % (s.monitorWidth - w + 1));
        int top = static_cast<int>(random() % (s.monitorHeight - h + 1));
        if (trial % 3 == 0) {
            left = trial % 2 ? 0 : s.monitorWidth - w;
            top = trial % 4 ? 0 : s.monitorHeight - h;
        }
        const RowSpan scaled = scaler.scaledArea(RowSpan{top, top + h, left, left + w});
        const RowSpan source = scaler.sourceOf(scaled);
        SCOPED_TRACE(testing::Message() << "area " << left << "," << top << " " << w << "x" << h);
        for (const bool guardAfter : {false, true}) {
            const GuardedCopy copy(monitor, s.monitorWidth, source, guardAfter);
            std::vector<uint8_t> got(whole.size());
            scaler.scale(copy.data(), copy.stride(), source, scaled, got.data());
            for (int y = scaled.top; y < scaled.bottom; ++y) {
                const size_t at = (static_cast<size_t>(y) * s.width + scaled.left) * 4;
                ASSERT_EQ(std::memcmp(got.data() + at, whole.data() + at,
                                      static_cast<size_t>(scaled.right - scaled.left) * 4),
                          0)
                    << "row " << y;
            }
        }
    }
}

// Exact halves (the most common setting), upscales (a monitor smaller than
// the least frame) and a width trimmed to a multiple of 8 at full height take
// other paths through libyuv than other scales.
TEST(AreaScaler, AnAreaScaledFromItsSourceAloneComesOutAsInTheWholeScale) {
    const Scaling cases[] = {
        {1920, 1080, 960, 540}, {1280, 720, 640, 360}, {2560, 1440, 1280, 720}, {3840, 2160, 1920, 1080},
        {200, 120, 320, 180},   {300, 170, 320, 180},  {1366, 768, 1360, 768},
    };
    std::mt19937 random(5);
    for (const Scaling& s : cases) {
        SCOPED_TRACE(testing::Message() << s.monitorWidth << "x" << s.monitorHeight << " to " << s.width << "x" << s.height);
        expectAreasAsInTheWholeScale(s, 60, random);
    }
}

TEST(AreaScaler, AnAreaAtARandomScaleComesOutAsInTheWholeScale) {
    std::mt19937 random(5);
    for (const auto& [monitorWidth, monitorHeight] : {std::pair{1920, 1080}, std::pair{1366, 768}, std::pair{1001, 333}}) {
        for (int trial = 0; trial < 40; ++trial) {
            const double scale = 0.05 + static_cast<double>(random() % 940) / 1000;
            const Scaling s{monitorWidth, monitorHeight, std::max(1, static_cast<int>(monitorWidth * scale)),
                            std::max(1, static_cast<int>(monitorHeight * scale))};
            SCOPED_TRACE(testing::Message() << monitorWidth << "x" << monitorHeight << " at " << scale);
            expectAreasAsInTheWholeScale(s, 3, random);
        }
    }
}

}  // namespace
}  // namespace kestrim::x11
