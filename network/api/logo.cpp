/*
 * Draws the logo by testing sample points against two shapes and packs the pixels into a PNG file
 * in memory. renderLogoPng collects rows of RGBA bytes, compresses them in one piece with zlib and
 * wraps the result in PNG chunks. The shape tests work in a unit square, so the same drawing
 * serves each allowed size. Nothing is kept between calls.
 */
#include "logo.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tamsel::network {

namespace {

// PNG stores integers with the highest byte first: 512 becomes 00 00 02 00.
void putU32(std::string &out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The length counts only the data, but the checksum covers the type and the data, hence the joined
// string. type must have four characters.
void chunk(std::string &out, const char *type, const std::string &data) {
    putU32(out, static_cast<std::uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    putU32(out, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef *>(typed.data()), static_cast<uInt>(typed.size()))));
}

// Shape tests in a unit square (0..1, y downwards).
bool insideRoundedSquare(double x, double y) {
    // Clamping gives the nearest point of the inner square from 0.22 to 0.78, and the sample is
    // inside if it lies within r of it. At (0.1, 0.1) the squared distance is 0.0288, below
    // 0.0484, so it is inside; at (0.02, 0.02) it is 0.08, so it is cut off.
    const double r = 0.22;
    const double cx = std::clamp(x, r, 1 - r);
    const double cy = std::clamp(y, r, 1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool insideMark(double x, double y) {
    const double ox = 0.5, oy = 0.5;  // the transmitter
    const double dx = x - ox, dy = y - oy;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (dist <= 0.08) return true;
    // The waves reach from 0.155 to 0.425, so this early exit cuts nothing off. Larger radii or
    // thicker waves need wider limits here.
    if (dist < 0.13 || dist > 0.44) return false;  // outside every wave
    // Waves to both sides: arcs within 42 degrees of the horizontal, with round ends.
    const double half = 42.0 * std::numbers::pi / 180.0;
    const double thickness = 0.05;
    // The absolute values fold all four quarters into one, so one test covers both sides, above
    // and below.
    const double angle = std::atan2(std::abs(dy), std::abs(dx));  // 0 = horizontal
    for (double radius : {0.18, 0.29, 0.40}) {
        if (angle <= half && std::abs(dist - radius) <= thickness / 2) return true;
        const double ex = radius * std::cos(half), ey = radius * std::sin(half);
        // The round end is a disc of half the thickness around the point where the arc stops.
        const double cx = std::abs(dx) - ex, cy = std::abs(dy) - ey;
        if (cx * cx + cy * cy <= thickness * thickness / 4) return true;
    }
    return false;
}

}  // namespace

std::string renderLogoPng(int size) {
    if (size < 16 || size > 2048) throw std::invalid_argument("logo size out of range");
    const int ss = 4;  // samples per axis for anti-aliasing
    const std::array<double, 3> from{0x6C, 0x63, 0xFF}, to{0xFF, 0x65, 0x84};

    std::string raw;
    // Each row has one filter byte and four bytes per pixel: at size 16 that is 16 * 65 = 1040
    // bytes.
    raw.reserve(static_cast<std::size_t>(size) * (size * 4 + 1));
    for (int py = 0; py < size; ++py) {
        raw.push_back(0);  // filter: none
        for (int px = 0; px < size; ++px) {
            int inShape = 0, inMark = 0;
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    // Samples sit in the middle of their sub-cells, at 0.125, 0.375, 0.625 and
                    // 0.875 of the pixel.
                    const double x = (px + (sx + 0.5) / ss) / size;
                    const double y = (py + (sy + 0.5) / ss) / size;
                    if (!insideRoundedSquare(x, y)) continue;
                    ++inShape;
                    if (insideMark(x, y)) ++inMark;
                }
            }
            const double t = std::clamp((px + py) / (2.0 * size), 0.0, 1.0);
            // The share of white counts only samples inside the square; the edge itself is left to
            // the alpha value. With 8 of 16 samples inside and 2 of them in the mark, white is
            // 0.25 and alpha 128. The test avoids a division by zero.
            const double white = inShape ? static_cast<double>(inMark) / inShape : 0.0;
            for (int c = 0; c < 3; ++c) {
                const double base = from[c] + (to[c] - from[c]) * t;
                raw.push_back(static_cast<char>(std::lround(base + (255 - base) * white)));
            }
            raw.push_back(static_cast<char>(std::lround(255.0 * inShape / (ss * ss))));
        }
    }

    // packedSize goes in as the room available, here zlib's worst case, and comes back as the
    // bytes written. The resize below then drops the unused rest.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("logo: compression failed");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putU32(header, static_cast<std::uint32_t>(size));
    putU32(header, static_cast<std::uint32_t>(size));
    // The explicit length is needed because the text contains zero bytes, which would end it
    // early.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace tamsel::network
