// Rows of 8-bit red, green and blue samples, top to bottom, from whatever
// holds the image. The colour counter reads every image through this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixmap/ppm_reader.hpp"

namespace pixmap {

class RgbRows {
public:
    virtual ~RgbRows() = default;
    virtual std::int32_t cols() const = 0;
    virtual std::int32_t rows() const = 0;
    // The largest sample value of the rows delivered, at most 255.
    virtual std::uint32_t maxval() const = 0;
    // Fills 3 * cols bytes with the next row.
    virtual void read_row(std::uint8_t* rgb) = 0;
};

// A row of grey samples as grey RGB: g becomes (g, g, g).
void expand_grey(const std::uint8_t* grey, std::size_t cols, std::uint8_t* rgb);

// The scaled value of a sample s of maxval m on the scale 0 to 255, rounded
// to nearest: (s * 255 + m / 2) / m.
std::uint8_t scale_to_255(std::uint32_t s, std::uint32_t maxval);

// Every sample of maxval m scaled: the table of scale_to_255(s, m).
std::vector<std::uint8_t> scale_table(std::uint32_t maxval);

// The rows of a PPM image whose header has been read. Samples of one byte
// (maxval at most 255) are delivered as they are, samples of two bytes
// scaled to 0-255.
class PpmRows : public RgbRows {
public:
    explicit PpmRows(PpmReader& reader);
    std::int32_t cols() const override { return reader_.header().cols; }
    std::int32_t rows() const override { return reader_.header().rows; }
    std::uint32_t maxval() const override { return wide_.empty() ? reader_.header().maxval : 255; }
    void read_row(std::uint8_t* rgb) override;

private:
    PpmReader& reader_;
    std::vector<std::uint8_t> table_;  // two-byte sample -> scaled sample
    std::vector<std::uint16_t> wide_;  // a row of two-byte samples
};

}  // namespace pixmap
