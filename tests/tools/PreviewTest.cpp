// osk preview: PNGs of channels, triples and groups by the names info prints; options that
// cannot work together refused; cells drawn in their proportions.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>

#include "support/CacheFileBuilder.h"
#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {

// Gives the suite its own name. The set-up it inherits runs once for each suite built on it, so
// this one writes its own three frames.
class OskPreview : public SampleSequence {};

struct Png {
    // rgb holds three bytes per pixel, row after row without padding.
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool readPng(const std::string& path, Png& out) {
    // When the header cannot be read, out stays untouched; when the pixels cannot, out already has
    // its size, so callers must look at the result before using it.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // The size follows from the format set just above, so these two lines cannot change places.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.width = image.width;
    out.height = image.height;
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Counts distinct colours but stops at 21: a result of 21 means "more than 20", which is all the
// tests ask for. An image without pixels gives 0.
std::size_t colours(const Png& png) {
    std::vector<unsigned> seen;
    for (std::size_t i = 0; i + 2 < png.rgb.size() && seen.size() <= 20; i += 3) {
        unsigned rgb = png.rgb[i] << 16 | png.rgb[i + 1] << 8 | png.rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), rgb) == seen.end()) seen.push_back(rgb);
    }
    return seen.size();
}

}  // namespace

TEST_F(OskPreview, DrawsChannelsTriplesAndGroupsByTheNamesInfoPrints) {
    const std::vector<std::vector<std::string>> cases = {
        {"-c", "smoke"},
        {"-c", "2", "--mode", "sum", "--axis", "y"},
        {"-c", "vel.y", "--mode", "max", "--axis", "x"},
        {"-c", "velocity"},
        {"-c", "colour"},
        {"-c", "packed.colour", "--mode", "max"},
        {"-c", "embers", "--axis", "z"},
    };
    for (const std::vector<std::string>& options : cases) {
        std::string png = dir().file("preview.png");
        std::vector<std::string> args = {"preview", frame(3)};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-o", png});
        Outcome r = runTool(args);
        ASSERT_EQ(r.status, 0) << options[1] << ": " << r.err;
        // The output has to open with the path of the picture followed by a colon; position 0
        // makes rfind a prefix test.
        EXPECT_EQ(r.out.rfind(png + ": ", 0), 0u) << r.out;
        Png image;
        ASSERT_TRUE(readPng(png, image)) << png;
        // The channels are as small as 8 cells across, so the picture has to be enlarged to reach
        // this width without --scale.
        EXPECT_GE(image.width, 200u);
        // More than a background and a bar: the picture has many colours.
        EXPECT_GT(colours(image), 20u) << options[1];
    }
    Outcome r = runTool({"preview", frame(1), "-c", "nosuch", "-o", dir().file("x.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err,
                    "no grid channel or particle group named nosuch; this frame has "
                    "temperature, smoke, speed, velocity (vel.x, vel.y, vel.z), colour "
                    "(red, green, blue, packed.colour), fuel; groups embers, sparks"))
        << r.err;
    // A picture that cannot be made where it is asked for says why.
    r = runTool({"preview", frame(1), "-c", "smoke", "-o", dir().file("nowhere/x.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "cannot create " + dir().file("nowhere/x.png") + ": no such file"))
        << r.err;
}

TEST_F(OskPreview, RefusesOptionsThatDoNothingTogether) {
    // In turn: a mode together with a slice, standard output as the target, a name that is not
    // .png, three frames into one picture, and a sum over a colour triple.
    const std::vector<std::vector<std::string>> cases = {
        {frame(1), "-c", "smoke", "--mode", "max", "--slice", "2", "-o", dir().file("a.png")},
        {frame(1), "-c", "smoke", "-o", "-"},
        {frame(1), "-c", "smoke", "-o", dir().file("a.jpg")},
        {pattern(), "-c", "smoke", "-o", dir().file("one.png")},
        {frame(1), "-c", "colour", "--mode", "sum", "-o", dir().file("a.png")},
    };
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> args = {"preview"};
        args.insert(args.end(), options.begin(), options.end());
        Outcome r = runTool(args);
        // Status 2 marks a command line that makes no sense, unlike the 1 for a channel or
        // directory that is not there.
        EXPECT_EQ(r.status, 2) << options[4] << " " << options[5];
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
    // The counterpart of the refused case: with a pattern on both sides each frame gets its own
    // picture, p_0001.png to p_0003.png, and its own line.
    Outcome r = runTool({"preview", pattern(), "-c", "smoke", "-o", dir().file("p_####.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).size(), 3u);
    Png image;
    EXPECT_TRUE(readPng(dir().file("p_0003.png"), image));
}

TEST_F(OskPreview, CellsKeepTheProportionsOfTheTransform) {
    // 4 x 16 cells, twice as tall as wide in the second file.
    auto frameWith = [](float dy) {
        std::vector<float> values(64);
        // The values run from 0 to 6 over and over, so the channel is not constant.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7);
        return CacheFileBuilder()
            .magic()
            .mask(1u << 2)
            .transform({1, 0, 0, 0, dy, 0, 0, 0, 1, 0, 0, 0})
            .grid(4, 16, 1, channelRecord(2, rawRecord(values)))
            .end()
            .bytes();
    };
    Png square, tall;
    // Both rounds reuse the same two file names; the address of the target decides whether dy is 1
    // or 2.
    for (auto* target : {&square, &tall}) {
        std::string path = dir().write("cells.osk", frameWith(target == &square ? 1.0f : 2.0f));
        std::string png = dir().file("cells.png");
        // A fixed scale of 10 makes the size predictable: 16 cells x 10 pixels x dy gives 160 or
        // 320.
        Outcome r = runTool({"preview", path, "-c", "smoke", "--scale", "10", "-o", png});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(readPng(png, *target));
    }
    // The plot is 160 and 320 pixels tall between margins of 12.
    EXPECT_EQ(square.height, 160u + 24u);
    EXPECT_EQ(tall.height, 320u + 24u);
    // Only dy differs between the files, so the width must not change.
    EXPECT_EQ(square.width, tall.width);
}
