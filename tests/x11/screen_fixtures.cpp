#include "tests/x11/screen_fixtures.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrim::test {

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8; }

Painter::Painter(const Xvfb& server) : display_(XOpenDisplay(server.display().c_str())) {
    if (!display_) throw std::runtime_error("cannot open " + server.display());
}

Painter::~Painter() { XCloseDisplay(display_); }

void Painter::fill(Rgb c) {
    const Window root = DefaultRootWindow(display_);
    XSetWindowBackground(display_, root, static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b));
    XClearWindow(display_, root);
    XSync(display_, False);
}

Rgb DecodedImage::at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<DecodedImage> decodeJpeg(const std::vector<uint8_t>& jpeg) {
    tjhandle d = tjInitDecompress();
    DecodedImage out;
    int subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(jpeg.data());
    bool ok = tjDecompressHeader3(d, data, jpeg.size(), &out.width, &out.height, &subsampling, &colorspace) == 0;
    if (ok) {
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        ok = tjDecompress2(d, data, jpeg.size(), out.rgb.data(), out.width, 0, out.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(d);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<DecodedImage> decodeJpegFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return decodeJpeg(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace kestrim::test
