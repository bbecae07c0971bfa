// osk preview: a PNG of one grid channel (a slice, or the maximum or sum along an axis), of a
// channel triple (velocity and the other vectors by their length, colour in its own colours)
// or of the particle positions of one group, in a perceptual colour map with its scale. Cells
// keep the proportions the grid transform gives them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "naming/FramePattern.h"
#include "naming/PathParts.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/ChannelSelection.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/Image.h"
#include "tools/osk/RecordDecode.h"

namespace osktool {

namespace {

struct PreviewOptions {
    std::vector<std::string> files;
    std::string channel;
    std::string mode = "slice";
    std::string axis = "z";
    int slice = -1;
    int scale = 0;
    std::string out;
    InputOptions input;
};

// The plane seen along `axis`: image columns run along axis u, rows along v (drawn upwards).
struct View {
    int axis, u, v;
};

View viewOf(const std::string& axis) {
    if (axis == "x") return {0, 2, 1};
    if (axis == "y") return {1, 0, 2};
    return {2, 0, 1};
}

// Pixels per cell along u and v: `scale` (or about 480 pixels across the larger side) for the
// shorter of the two cell edges, more for the longer one, so that cells keep their shape.
struct PixelScale {
    double u, v;
};

PixelScale pixelScale(const MirelanFrameData& f, const View& view, int scale) {
    auto edge = [&](int axis) {
        const float* a = f.gridTm + 3 * axis;
        double len = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
        return std::isfinite(len) && len > 0 ? len : 1.0;
    };
    double eu = edge(view.u), ev = edge(view.v), shorter = std::min(eu, ev);
    double ru = eu / shorter, rv = ev / shorter;
    // Cells far from square stay drawable: no side beyond 64 times the other.
    ru = std::min(ru, 64.0);
    rv = std::min(rv, 64.0);
    double w = std::max(1, f.resolution[view.u]) * ru, h = std::max(1, f.resolution[view.v]) * rv;
    double s = scale > 0 ? scale : std::max(1.0, std::floor(480.0 / std::max(w, h)));
    return {s * ru, s * rv};
}

// The pixel span [begin, end) of cell i along an axis of `perCell` pixels per cell.
int edgeAt(int i, double perCell) {
    return static_cast<int>(std::lround(i * perCell));
}

std::string label(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", static_cast<double>(v));
    return buf;
}

const Rgb kBackground{24, 24, 28}, kInk{230, 230, 230};
const int kMargin = 12, kBarWidth = 16, kFont = 2;

// An image of `w` x `h` cells drawn at `px`, with room for a colour bar when `labels` holds
// its two texts.
Image canvas(int w, int h, const PixelScale& px, const std::string& loText,
             const std::string& hiText, bool bar) {
    int plotW = edgeAt(w, px.u), plotH = std::max(edgeAt(h, px.v), bar ? 140 : 1);
    int labelsW = std::max(Image::textWidth(loText, kFont), Image::textWidth(hiText, kFont));
    int width = kMargin + plotW + kMargin + (bar ? kBarWidth + 6 + labelsW + kMargin : 0);
    return Image(width, plotH + 2 * kMargin, kBackground);
}

void fillCell(Image& img, int x, int y, int h, const PixelScale& px, Rgb c) {
    int x0 = edgeAt(x, px.u), x1 = edgeAt(x + 1, px.u);
    int y0 = edgeAt(h - 1 - y, px.v), y1 = edgeAt(h - y, px.v);
    img.fill(kMargin + x0, kMargin + y0, x1 - x0, y1 - y0, c);
}

void colourBar(Image& img, int plotW, const std::string& loText, const std::string& hiText) {
    int barX = kMargin + plotW + kMargin, barH = img.height() - 2 * kMargin;
    for (int y = 0; y < barH; ++y)
        img.fill(barX, kMargin + y, kBarWidth, 1,
                 colourMap(1.0f - static_cast<float>(y) / std::max(1, barH - 1)));
    img.text(barX + kBarWidth + 6, kMargin, hiText, kFont, kInk);
    img.text(barX + kBarWidth + 6, kMargin + barH - 5 * kFont, loText, kFont, kInk);
}

// Draws `plane` (w x h values, row 0 at the bottom) in the colour map from lo to hi, with the
// colour bar and its labels (the values lo and hi stand for, when they are not themselves).
Image render(const std::vector<float>& plane, int w, int h, const PixelScale& px, float lo,
             float hi, const std::string& loText, const std::string& hiText) {
    Image img = canvas(w, h, px, loText, hiText, true);
    float span = hi > lo ? hi - lo : 1.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            fillCell(img, x, y, h, px,
                     colourMap((plane[static_cast<std::size_t>(y) * w + x] - lo) / span));
    colourBar(img, edgeAt(w, px.u), loText, hiText);
    return img;
}

// The values of one plane of the view: the slice, or the maximum or sum along the axis.
std::vector<float> planeOf(const MirelanFrameData& f, const float* data, const PreviewOptions& o,
                           const View& view, int slice) {
    const int* res = f.resolution;
    const std::int64_t stride[3] = {1, res[0], static_cast<std::int64_t>(res[0]) * res[1]};
    int w = res[view.u], h = res[view.v], depth = res[view.axis];
    std::vector<float> plane(static_cast<std::size_t>(w) * h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::int64_t base = x * stride[view.u] + y * stride[view.v];
            float acc;
            if (o.mode == "slice") {
                acc = data[base + slice * stride[view.axis]];
            } else {
                acc = o.mode == "max" ? -INFINITY : 0.0f;
                for (int d = 0; d < depth; ++d) {
                    float v = data[base + d * stride[view.axis]];
                    if (!std::isfinite(v)) continue;
                    acc = o.mode == "max" ? std::max(acc, v) : acc + v;
                }
            }
            plane[static_cast<std::size_t>(y) * w + x] = std::isfinite(acc) ? acc : 0.0f;
        }
    return plane;
}

// The length of a vector triple, cell by cell (velocity has its own: the speed channel).
std::vector<float> lengthOf(MirelanFrameData& f, int first, bool& ok) {
    std::vector<float> out;
    const float* c[3];
    for (int a = 0; a < 3; ++a) c[a] = f.channelData(first + a);
    ok = c[0] && c[1] && c[2];
    if (!ok) return out;
    out.resize(static_cast<std::size_t>(f.cellCount()));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::sqrt(c[0][i] * c[0][i] + c[1][i] * c[1][i] + c[2][i] * c[2][i]);
    return out;
}

int writeImage(const Image& img, const std::string& out) {
    std::string error;
    return img.writePng(out, error) ? 0 : fail("preview", error);
}

int sliceOf(const MirelanFrameData& f, const PreviewOptions& o, const View& view, int& slice) {
    int depth = f.resolution[view.axis];
    slice = o.slice >= 0 ? o.slice : depth / 2;
    if (o.mode == "slice" && slice >= depth)
        return fail("preview", "slice " + std::to_string(slice) + " is outside 0.." +
                                   std::to_string(depth - 1) + " along " + o.axis);
    return 0;
}

int previewGrid(MirelanFrameData& f, const Selection& s, const PreviewOptions& o, const View& view,
                const std::string& out) {
    int slice;
    if (sliceOf(f, o, view, slice) != 0) return 1;
    std::vector<float> length;
    const float* data = nullptr;
    std::string what = s.name;
    if (s.kind == Selection::triple && s.channel != osk::kGridVelocityX) {
        bool ok;
        length = lengthOf(f, s.channel, ok);
        data = ok ? length.data() : nullptr;
        what += " length";
    } else {
        int k =
            s.kind == Selection::triple ? int(osk::kGridSpeed) : s.channel;  // velocity: its speed
        data = f.channelData(k);
        if (s.kind == Selection::triple) what = "speed";
    }
    if (!data) return fail("preview", what + " does not decode");
    std::vector<float> plane = planeOf(f, data, o, view, slice);
    int w = f.resolution[view.u], h = f.resolution[view.v];
    auto range = std::minmax_element(plane.begin(), plane.end());
    Image img = render(plane, w, h, pixelScale(f, view, o.scale), *range.first, *range.second,
                       label(*range.first), label(*range.second));
    if (writeImage(img, out) != 0) return 1;
    std::cout << out << ": " << what << ", " << o.mode << " along " << o.axis
              << (o.mode == "slice" ? " at " + std::to_string(slice) : "") << ", " << img.width()
              << " x " << img.height() << " pixels, values " << label(*range.first) << " to "
              << label(*range.second) << "\n";
    return 0;
}

// Colour in its own colours: a slice, or the brightest value of each component along the axis.
int previewColour(MirelanFrameData& f, const PreviewOptions& o, const View& view,
                  const std::string& out) {
    int slice;
    if (sliceOf(f, o, view, slice) != 0) return 1;
    std::vector<float> planes[3];
    for (int c = 0; c < 3; ++c) {
        const float* data = f.channelData(osk::kGridRed + c);
        if (!data) return fail("preview", gridChannelName(osk::kGridRed + c) + " does not decode");
        planes[c] = planeOf(f, data, o, view, slice);
    }
    int w = f.resolution[view.u], h = f.resolution[view.v];
    PixelScale px = pixelScale(f, view, o.scale);
    Image img = canvas(w, h, px, "", "", false);
    auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * w + x;
            fillCell(img, x, y, h, px,
                     Rgb{byte(planes[0][i]), byte(planes[1][i]), byte(planes[2][i])});
        }
    if (writeImage(img, out) != 0) return 1;
    std::cout << out << ": colour, " << o.mode << " along " << o.axis
              << (o.mode == "slice" ? " at " + std::to_string(slice) : "") << ", " << img.width()
              << " x " << img.height() << " pixels\n";
    return 0;
}

// Positions are taken in the grid's cell coordinates; each pixel counts the particles over it.
int previewGroup(MirelanFrameData& f, MirelanFrameData::PGroup& g, const PreviewOptions& o,
                 const View& view, const std::string& out) {
    int w = std::max(1, f.resolution[view.u]), h = std::max(1, f.resolution[view.v]);
    PixelScale px = pixelScale(f, view, o.scale);
    int pw = std::max(1, edgeAt(w, px.u)), ph = std::max(1, edgeAt(h, px.v));
    std::vector<float> plane(static_cast<std::size_t>(pw) * ph, 0.0f);
    int n = g.particleCount(), shown = 0;
    for (int i = 0; i < n; ++i) {
        float p[3];
        if (!g.particleValue(i, 0, p))
            return fail("preview",
                        "the positions of group " + std::string(g.name.text()) + " do not decode");
        float x = (p[view.u] + 0.5f) * static_cast<float>(px.u);
        float y = (p[view.v] + 0.5f) * static_cast<float>(px.v);
        if (!(x >= 0 && y >= 0 && x < pw && y < ph)) continue;
        plane[static_cast<std::size_t>(y) * pw + static_cast<std::size_t>(x)] += 1.0f;
        ++shown;
    }
    // Counts on a logarithmic scale, labelled with the counts themselves.
    float most = *std::max_element(plane.begin(), plane.end());
    for (float& v : plane) v = std::log1p(v);
    float hi = std::log1p(most);
    Image img = render(plane, pw, ph, {1, 1}, 0.0f, hi > 0 ? hi : 1.0f, "0", label(most));
    if (writeImage(img, out) != 0) return 1;
    std::cout << out << ": group " << g.name.text() << ", " << shown << " of " << n
              << " particles along " << o.axis << ", " << img.width() << " x " << img.height()
              << " pixels\n";
    return 0;
}

int previewFile(const std::string& path, const std::string& out, const PreviewOptions& o) {
    OpenedFrame opened;
    Selection s;
    if (!openSelected("preview", path, o.channel, o.input, opened, s)) return 1;
    MirelanFrameData& f = *opened.frame;
    if (s.kind != Selection::particleGroup) {
        // Decoded first, so that a record that does not decode is named with its reason.
        LogCapture log;
        for (int k = s.channel; k < s.channel + (s.kind == Selection::triple ? 3 : 1); ++k) {
            std::string why;
            if (!decodeChannel(f, k, &log, why)) return fail("preview", path + ": " + why);
        }
    }
    View view = viewOf(o.axis);
    if (s.kind == Selection::particleGroup) {
        if (o.mode != "slice" || o.slice >= 0)
            std::cerr << "osk preview: warning: a group is drawn whole; --mode and --slice do "
                         "nothing for it\n";
        return previewGroup(f, *s.group, o, view, out);
    }
    if (s.kind == Selection::triple && s.channel == osk::kGridRed) {
        if (o.mode == "sum")
            return usage("preview",
                         "colour cannot be summed: draw it as a slice or its max, or "
                         "sum one of red, green, blue");
        return previewColour(f, o, view, out);
    }
    return previewGrid(f, s, o, view, out);
}

int runPreview(const PreviewOptions& o) {
    if (o.slice >= 0 && o.mode != "slice")
        return usage("preview", "--slice picks the slice of --mode slice; --mode " + o.mode +
                                    " looks through every slice");
    if (o.out == "-") return usage("preview", "-o -: preview writes a PNG file; give its name");
    if (fileExtension(o.out.c_str()) != "png")
        return usage("preview", "-o " + o.out + ": preview writes PNG files only (name.png)");
    std::vector<std::string> files;
    int status = frameFilesOf("preview", o.files, o.input, files);
    if (status != 0) return status;
    bool many = files.size() > 1 || hasFramePattern(o.files.front().c_str());
    if (many && !hasFramePattern(o.out.c_str()))
        return usage("preview", "-o " + o.out +
                                    " has no frame pattern (such as ####) for the frames of " +
                                    o.files.front());
    for (const std::string& path : files) {
        std::string out = o.out;
        if (hasFramePattern(o.out.c_str()))
            out = formatFramePattern(o.out.c_str(), frameNumberOfFile(path.c_str()), "").text();
        status = std::max(status, previewFile(path, out, o));
    }
    return status;
}

}  // namespace

void addPreviewCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<PreviewOptions>();
    CLI::App* cmd = app.add_subcommand(
        "preview", "Write a PNG of a grid channel or of a particle group's positions");
    cmd->add_option("files", o->files,
                    "Frame files or a frame pattern (then -o needs one too, as in smoke_####.png)")
        ->required();
    cmd->add_option("-c,--channel", o->channel,
                    "As info names it: a grid channel (smoke, vel.x, an index), velocity (its "
                    "speed), colour (in its colours), or a particle group")
        ->required();
    cmd->add_option("--mode", o->mode, "slice, max or sum along the axis")
        ->capture_default_str()
        ->check(CLI::IsMember({"slice", "max", "sum"}));
    cmd->add_option("--axis", o->axis, "Axis looked along")
        ->capture_default_str()
        ->check(CLI::IsMember({"x", "y", "z"}));
    cmd->add_option("--slice", o->slice, "Slice index for --mode slice (default: the middle)")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--scale", o->scale,
                    "Pixels per cell along its shorter edge (default: about 480 pixels across)")
        ->check(CLI::Range(1, 64));
    cmd->add_option("-o,--output", o->out, "PNG file to write")->required();
    addInputOptions(cmd, o->input);
    cmd->callback([o, &status] { status = runPreview(*o); });
}

}  // namespace osktool
