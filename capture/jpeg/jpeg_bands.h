#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrim {

// A baseline JPEG with restart markers, taken apart: its headers, and the
// entropy-coded bytes of each restart interval (a band, or a tile of one)
// with the markers between them left out. With fixed tables an interval's
// bytes depend only on its pixels, so intervals of different encodes of the
// same size and quality join into one standard JPEG.
struct JpegBands {
    std::span<const uint8_t> headers;  // from the start of image to the end of the scan header
    std::vector<std::span<const uint8_t>> bands;
};

// Splits `jpeg` (pointing into it); nothing when it is not such a JPEG.
std::optional<JpegBands> splitJpegBands(std::span<const uint8_t> jpeg);

// Joins headers and intervals into one JPEG, with restart markers numbered
// by each interval's place and the end of image marker, into `out`.
void joinJpegBands(std::span<const uint8_t> headers, const std::vector<std::vector<uint8_t>>& bands,
                   std::vector<uint8_t>& out);

}  // namespace kestrim
