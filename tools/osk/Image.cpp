/*
 * Draws into a row-major RGB buffer and writes it out through libpng. set drops pixels outside the
 * image, and fill and text draw through it, so shapes that overlap an edge are clipped. writePng
 * owns the file and the libpng structures, while writeRows makes the calls that may jump on an
 * error. colourMap stands apart and turns a value from 0 to 1 into a colour to draw with.
 */
#include "tools/osk/Image.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Utf8.h"

namespace osktool {

// Both sides are widened before the product, so a large image doesn't overflow int. Neither may be
// negative, as it would turn into a huge size.
Image::Image(int width, int height, Rgb background)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

void Image::set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

void Image::fill(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) set(i, j, c);
}

namespace {
// Rows of 3 bits, top row first; the high bit is the left column.
struct Glyph {
    char c;
    std::uint8_t rows[5];
};
// For example, the second row of '1' is 6, binary 110, which lights the left and middle columns.
const Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'e', {0, 7, 7, 4, 7}},
};
}  // namespace

// A character without a glyph draws nothing but still moves x on. Each advance is three columns
// and one of spacing, which is the width textWidth counts.
void Image::text(int x, int y, const std::string& s, int scale, Rgb c) {
    for (char ch : s) {
        for (const Glyph& g : kGlyphs) {
            if (g.c != ch) continue;
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (g.rows[row] & (4 >> col))
                        fill(x + col * scale, y + row * scale, scale, scale, c);
        }
        x += 4 * scale;
    }
}

namespace {
// libpng reports errors by a long jump back here; nothing with a destructor lives in this frame.
bool writeRows(png_structp png, png_infop info, std::FILE* file, const Rgb* pixels, int width,
               int height) {
    // setjmp returns 0 at first and nonzero when libpng jumps back, so it has to stand before the
    // calls below that can fail.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(
            png, reinterpret_cast<png_const_bytep>(pixels + static_cast<std::size_t>(y) *
                                                                static_cast<std::size_t>(width)));
    png_write_end(png, nullptr);
    return true;
}
}  // namespace

bool Image::writePng(const std::string& path, std::string& error) const {
    static_assert(sizeof(Rgb) == 3, "rows are packed RGB");
    // Cleared so that an older error is not reported as the reason; if the open fails without
    // setting errno, EIO stands in.
    errno = 0;
    std::FILE* file = openFileUtf8(path.c_str(), "wb");
    if (!file) {
        std::string why = std::strerror(errno ? errno : EIO);
        if (!why.empty())
            why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
        error = "cannot create " + path + ": " + why;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && writeRows(png, info, file, pixels_.data(), width_, height_);
    // Reached after success and failure alike, since writeRows turns the jump into a plain return.
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show only here and has to count
    // as a failed write.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) error = "cannot write " + path;
    return ok;
}

Rgb colourMap(float t) {
    // A polynomial fit of a perceptually uniform blue-green-yellow map.
    static const float c[7][3] = {{0.2777273272f, 0.0054073445f, 0.3340998053f},
                                  {0.1050930431f, 1.4046135299f, 1.3845901626f},
                                  {-0.3308618287f, 0.2148475595f, 0.0950951630f},
                                  {-4.6342304990f, -5.7991009734f, -19.3324409563f},
                                  {6.2282699363f, 14.1799333668f, 56.6905526007f},
                                  {4.7763849977f, -13.7451453777f, -65.3530326334f},
                                  {-5.4354558559f, 4.6458526122f, 26.3124352496f}};
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    std::uint8_t out[3];
    for (int k = 0; k < 3; ++k) {
        // Horner's scheme from the highest power down. At t = 0 only the first row remains: red is
        // 0.2777 * 255 + 0.5 = 71.3, stored as 71.
        float v = c[6][k];
        for (int i = 5; i >= 0; --i) v = v * t + c[i][k];
        // The polynomial isn't bound to 0..1, and a value outside the byte range must not reach
        // the conversion below.
        v = std::min(1.0f, std::max(0.0f, v));
        out[k] = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
    }
    return {out[0], out[1], out[2]};
}

}  // namespace osktool
