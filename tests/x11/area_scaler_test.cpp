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

// Random areas of random monitors at random scales, a third of them in a
// corner: each area scaled from a copy of just its source comes out as it
// does from the whole monitor, and the scaler reads nothing outside the copy
// (a read past either end stops the test on a guard page).
TEST(AreaScaler, AnAreaScaledFromItsSourceAloneComesOutAsFromTheWholeMonitor) {
    std::mt19937 random(5);
    for (const auto& [monitorWidth, monitorHeight] : {std::pair{1920, 1080}, std::pair{1366, 768}, std::pair{1001, 333}}) {
        std::vector<uint8_t> monitor(static_cast<size_t>(monitorWidth) * monitorHeight * 4 + AreaScaler::kOverreadBytes);
        for (uint8_t& byte : monitor) byte = static_cast<uint8_t>(random());
        for (int trial = 0; trial < 120; ++trial) {
            const double scale = 0.05 + static_cast<double>(random() % 940) / 1000;
            const int width = std::max(1, static_cast<int>(monitorWidth * scale));
            const int height = std::max(1, static_cast<int>(monitorHeight * scale));
            const AreaScaler scaler(monitorWidth, monitorHeight, width, height);
            const int w = 1 + static_cast<int>(random() % (monitorWidth / 3)), h = 1 + static_cast<int>(random() % (monitorHeight / 3));
            int left = static_cast<int>(random() % (monitorWidth - w + 1)), top = static_cast<int>(random() % (monitorHeight - h + 1));
            if (trial % 3 == 0) {
                left = trial % 2 ? 0 : monitorWidth - w;
                top = trial % 4 ? 0 : monitorHeight - h;
            }
            const RowSpan scaled = scaler.scaledArea(RowSpan{top, top + h, left, left + w});
            const RowSpan source = scaler.sourceOf(scaled);
            SCOPED_TRACE(testing::Message() << monitorWidth << "x" << monitorHeight << " at " << scale << ", area "
                                            << left << "," << top << " " << w << "x" << h);

            std::vector<uint8_t> want(static_cast<size_t>(width) * height * 4);
            libyuv::ARGBScaleClip(monitor.data(), monitorWidth * 4, monitorWidth, monitorHeight, want.data(), width * 4,
                                  width, height, scaled.left, scaled.top, scaled.right - scaled.left,
                                  scaled.bottom - scaled.top, libyuv::kFilterBilinear);
            for (const bool guardAfter : {false, true}) {
                const GuardedCopy copy(monitor, monitorWidth, source, guardAfter);
                std::vector<uint8_t> got(want.size());
                scaler.scale(copy.data(), copy.stride(), source, scaled, got.data());
                for (int y = scaled.top; y < scaled.bottom; ++y) {
                    const size_t at = (static_cast<size_t>(y) * width + scaled.left) * 4;
                    ASSERT_EQ(std::memcmp(got.data() + at, want.data() + at, static_cast<size_t>(scaled.right - scaled.left) * 4), 0)
                        << "row " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrim::x11
