// An RGB image in memory, a perceptual colour map, digits to label a scale, and PNG output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace osktool {

struct Rgb {
    std::uint8_t r, g, b;
};

class Image {
public:
    Image(int width, int height, Rgb background);
    int width() const { return width_; }
    int height() const { return height_; }
    void set(int x, int y, Rgb c);  // outside the image: nothing
    Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void fill(int x, int y, int w, int h, Rgb c);
    // Digits, '.', '-', '+' and 'e' in a 3 x 5 font, `scale` pixels per font pixel.
    void text(int x, int y, const std::string& s, int scale, Rgb c);
    static int textWidth(const std::string& s, int scale) {
        return static_cast<int>(s.size()) * 4 * scale;
    }
    // Writes an 8-bit RGB PNG; false with `error` set when the file cannot be written.
    bool writePng(const std::string& path, std::string& error) const;

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

// A perceptually uniform map from dark blue-violet (0) through green to yellow (1).
Rgb colourMap(float t);

}  // namespace osktool
