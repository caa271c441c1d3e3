// Draws the program's icon for the extension libraries' icon group: a rounded square with a
// blue-to-teal gradient and a white "press together" mark, as 32-bit images with alpha in
// every size the menus and Explorer ask for. Usage: make_icon OUT.ico
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// One image is drawn per entry, in this order in both the directory and the image data, and the
// entry count goes into the file header.
constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 60, 64, 72, 80, 96, 128, 256, 256, 256};

struct Rgba {
    double r, g, b, a;
};

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// Signed distance to a rounded square centred in the unit square.
double RoundedSquare(double x, double y, double half, double radius) {
    // These are offsets from the corner circles' centres. At the square's centre both are -(half -
    // radius) = -0.34, which gives -0.46: the distance to the edge, negated.
    const double qx = std::fabs(x - 0.5) - (half - radius);
    const double qy = std::fabs(y - 0.5) - (half - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Distance to the segment (ax, ay)-(bx, by).
double Segment(double x, double y, double ax, double ay, double bx, double by) {
    const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
    // t is the point's projection onto the segment, clamped to 0..1 so that points beyond an end
    // are measured to that end.
    const double t = Clamp01((px * dx + py * dy) / (dx * dx + dy * dy));
    return std::hypot(px - t * dx, py - t * dy);
}

// Colour of one point of the unit square.
Rgba Sample(double x, double y) {
    // Everything outside the rounded square is fully transparent, which leaves the corners
    // see-through.
    if (RoundedSquare(x, y, 0.46, 0.12) > 0) return {0, 0, 0, 0};
    // Colour runs linearly from (0.18, 0.50, 0.93) at y = 0 to (0.11, 0.71, 0.65) at y = 1. y = 0
    // is the top, because Image writes the rows bottom-up.
    const double t = y;
    Rgba c{0.18 + (0.11 - 0.18) * t, 0.50 + (0.71 - 0.50) * t, 0.93 + (0.65 - 0.93) * t, 1.0};
    const double w = 0.045;  // half width of the strokes
    // 1.0 stands for far from every stroke. Each segment lowers it to the nearest distance, and a
    // point within w of any stroke turns white.
    double mark = 1.0;
    // Upper chevron pointing down, lower chevron pointing up, a bar between them.
    mark = std::min(mark, Segment(x, y, 0.32, 0.20, 0.50, 0.36));
    mark = std::min(mark, Segment(x, y, 0.68, 0.20, 0.50, 0.36));
    mark = std::min(mark, Segment(x, y, 0.32, 0.80, 0.50, 0.64));
    mark = std::min(mark, Segment(x, y, 0.68, 0.80, 0.50, 0.64));
    mark = std::min(mark, Segment(x, y, 0.26, 0.50, 0.74, 0.50));
    if (mark <= w) c = {1, 1, 1, 1};
    return c;
}

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
    // Fields are written little-endian, as the icon format stores them.
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One icon image: BITMAPINFOHEADER, bottom-up BGRA pixels (straight alpha), AND mask.
std::vector<std::uint8_t> Image(int size) {
    // Each pixel averages 4 x 4 samples. Colour is weighted by each sample's alpha and divided by
    // the summed alpha, so edge pixels keep the fill colour instead of darkening; the coverage
    // becomes the pixel's alpha.
    constexpr int kSub = 4;
    std::vector<std::uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    // Mask rows are padded to whole 32-bit words. Size 20 needs 20 bits, giving (20 + 31) / 32 * 4
    // = 4 bytes a row.
    const int maskStride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> mask(static_cast<size_t>(maskStride) * size, 0);
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const Rgba s = Sample((col + (sx + 0.5) / kSub) / size, (row + (sy + 0.5) / kSub) / size);
                    sum.r += s.r * s.a;
                    sum.g += s.g * s.a;
                    sum.b += s.b * s.a;
                    sum.a += s.a;
                }
            const double a = sum.a / (kSub * kSub);
            const int y = size - 1 - row;  // bottom-up
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size + col) * 4];
            // Fully transparent pixels keep the zero colour bytes the vector started with.
            if (a > 0) {
                p[0] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(sum.b / sum.a)));
                p[1] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(sum.g / sum.a)));
                p[2] = static_cast<std::uint8_t>(std::lround(255 * Clamp01(sum.r / sum.a)));
            }
            p[3] = static_cast<std::uint8_t>(std::lround(255 * a));
            // The AND mask bit is set, most significant bit first, only where alpha rounds to 0.
            if (p[3] == 0) mask[static_cast<size_t>(y) * maskStride + col / 8] |= 0x80 >> (col % 8);
        }
    }
    std::vector<std::uint8_t> out;
    Put32(out, 40);
    Put32(out, size);
    // The height field counts the colour image and the AND mask together, hence twice the size.
    Put32(out, size * 2);
    Put16(out, 1);
    Put16(out, 32);
    // No compression, then the byte count of pixels and mask. The four zeros fill the remaining
    // header fields.
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(pixels.size() + mask.size()));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUT.ico\n");
        return 2;
    }
    const size_t count = std::size(kSizes);
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : kSizes) images.push_back(Image(size));
    std::vector<std::uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, static_cast<unsigned>(count));
    // Image data starts after the 6-byte header and one 16-byte directory entry per image, so 15
    // sizes give 6 + 240 = 246.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * count);
    for (size_t i = 0; i < count; ++i) {
        // The width and height bytes cannot hold 256, so such sizes are written as 0.
        file.push_back(kSizes[i] >= 256 ? 0 : static_cast<std::uint8_t>(kSizes[i]));
        file.push_back(kSizes[i] >= 256 ? 0 : static_cast<std::uint8_t>(kSizes[i]));
        file.push_back(0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, 32);
        Put32(file, static_cast<std::uint32_t>(images[i].size()));
        Put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // The program returns 2 for a wrong argument count and 1 when opening or writing the file
    // failed.
    return out.good() ? 0 : 1;
}
