// osk preview: a PNG of one grid channel (a slice, or the maximum or sum along an axis) or of
// the particle positions of one group, in a perceptual colour map with its scale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/PGroup.h"
#include "tools/osk/ChannelNames.h"
#include "tools/osk/Commands.h"
#include "tools/osk/FrameFile.h"
#include "tools/osk/Image.h"

namespace osktool {

namespace {

struct PreviewOptions {
    std::string file;
    std::string channel;
    std::string mode = "slice";
    std::string axis = "z";
    int slice = -1;
    int scale = 0;
    std::string out;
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

std::string label(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", static_cast<double>(v));
    return buf;
}

// Draws `plane` (w x h values, row 0 at the bottom) scaled, with the colour bar and its labels
// (the values lo and hi stand for, when they are not themselves).
Image render(const std::vector<float>& plane, int w, int h, int scale, float lo, float hi,
             const std::string& loText, const std::string& hiText) {
    const Rgb background{24, 24, 28}, ink{230, 230, 230};
    const int margin = 12, barWidth = 16, font = 2;
    int imageH = std::max(h * scale, 140);
    int labelsW = std::max(Image::textWidth(loText, font), Image::textWidth(hiText, font));
    Image img(margin + w * scale + margin + barWidth + 6 + labelsW + margin, imageH + 2 * margin,
              background);
    float span = hi > lo ? hi - lo : 1.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float t = (plane[static_cast<std::size_t>(y) * w + x] - lo) / span;
            img.fill(margin + x * scale, margin + (h - 1 - y) * scale, scale, scale, colourMap(t));
        }
    int barX = margin + w * scale + margin;
    for (int y = 0; y < imageH; ++y)
        img.fill(barX, margin + y, barWidth, 1,
                 colourMap(1.0f - static_cast<float>(y) / std::max(1, imageH - 1)));
    img.text(barX + barWidth + 6, margin, hiText, font, ink);
    img.text(barX + barWidth + 6, margin + imageH - 5 * font, loText, font, ink);
    return img;
}

int autoScale(int w, int h) {
    return std::max(1, 480 / std::max(1, std::max(w, h)));
}

int previewGrid(MirelanFrameData& f, int k, const PreviewOptions& o, const View& view) {
    const float* data = f.channelData(k);
    if (!data)
        return fail("preview", o.file + ": channel " + std::to_string(k) + " (" +
                                   gridChannelName(k) + ") is not present or does not decode");
    const int* res = f.resolution;
    const std::int64_t stride[3] = {1, res[0], static_cast<std::int64_t>(res[0]) * res[1]};
    int w = res[view.u], h = res[view.v], depth = res[view.axis];
    int slice = o.slice >= 0 ? o.slice : depth / 2;
    if (o.mode == "slice" && slice >= depth)
        return fail("preview", "slice " + std::to_string(slice) + " is outside 0.." +
                                   std::to_string(depth - 1));
    std::vector<float> plane(static_cast<std::size_t>(w) * h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::int64_t base = x * stride[view.u] + y * stride[view.v];
            float acc = 0.0f;
            if (o.mode == "slice") {
                acc = data[base + slice * stride[view.axis]];
            } else {
                acc = o.mode == "max" ? -INFINITY : 0.0f;
                for (int d = 0; d < depth; ++d) {
                    float v = data[base + d * stride[view.axis]];
                    if (!std::isfinite(v)) continue;
                    acc = o.mode == "max" ? std::max(acc, v) : acc + v;
                }
                if (!std::isfinite(acc)) acc = 0.0f;
            }
            plane[static_cast<std::size_t>(y) * w + x] = std::isfinite(acc) ? acc : 0.0f;
        }
    auto range = std::minmax_element(plane.begin(), plane.end());
    Image img = render(plane, w, h, o.scale > 0 ? o.scale : autoScale(w, h), *range.first,
                       *range.second, label(*range.first), label(*range.second));
    std::string error;
    if (!img.writePng(o.out, error)) return fail("preview", error);
    std::cout << o.out << ": " << gridChannelName(k) << ", " << o.mode << " along " << o.axis
              << (o.mode == "slice" ? " at " + std::to_string(slice) : "") << ", " << img.width()
              << " x " << img.height() << " pixels, values " << label(*range.first) << " to "
              << label(*range.second) << "\n";
    return 0;
}

// Positions are taken in the grid's cell coordinates; each pixel counts the particles over it.
int previewGroup(MirelanFrameData& f, MirelanFrameData::PGroup& g, const PreviewOptions& o,
                 const View& view) {
    int w = std::max(1, f.resolution[view.u]), h = std::max(1, f.resolution[view.v]);
    int scale = o.scale > 0 ? o.scale : autoScale(w, h);
    int pw = w * scale, ph = h * scale;
    std::vector<float> plane(static_cast<std::size_t>(pw) * ph, 0.0f);
    int n = g.particleCount(), shown = 0;
    for (int i = 0; i < n; ++i) {
        float p[3];
        if (!g.particleValue(i, 0, p))
            return fail("preview",
                        "positions of group " + std::string(g.name.text()) + " do not decode");
        float px = (p[view.u] + 0.5f) * scale, py = (p[view.v] + 0.5f) * scale;
        if (!(px >= 0 && py >= 0 && px < pw && py < ph)) continue;
        plane[static_cast<std::size_t>(py) * pw + static_cast<std::size_t>(px)] += 1.0f;
        ++shown;
    }
    // Counts on a logarithmic scale, labelled with the counts themselves.
    float most = *std::max_element(plane.begin(), plane.end());
    for (float& v : plane) v = std::log1p(v);
    float hi = std::log1p(most);
    Image img = render(plane, pw, ph, 1, 0.0f, hi > 0 ? hi : 1.0f, "0", label(most));
    std::string error;
    if (!img.writePng(o.out, error)) return fail("preview", error);
    std::cout << o.out << ": group " << g.name.text() << ", " << shown << " of " << n
              << " particles along " << o.axis << ", " << img.width() << " x " << img.height()
              << " pixels\n";
    return 0;
}

int runPreview(const PreviewOptions& o) {
    LogCapture log;
    OpenedFrame opened = openFrame(o.file, false, log);
    if (opened.result != 0) return fail("preview", o.file + ": " + opened.reason);
    MirelanFrameData& f = *opened.frame;
    View view = viewOf(o.axis);
    for (int g = 0; g < f.groups.Count(); ++g)
        if (o.channel == f.groups[g].name.text()) return previewGroup(f, f.groups[g], o, view);
    int k = gridChannelOf(o.channel);
    if (k < 0) return fail("preview", "no grid channel or particle group named " + o.channel);
    return previewGrid(f, k, o, view);
}

}  // namespace

void addPreviewCommand(CLI::App& app, int& status) {
    auto o = std::make_shared<PreviewOptions>();
    CLI::App* cmd = app.add_subcommand(
        "preview", "Write a PNG of a grid channel or of a particle group's positions");
    cmd->add_option("file", o->file, "Frame file")->required();
    cmd->add_option("-c,--channel", o->channel,
                    "Grid channel (name such as smoke, or index) or particle group name")
        ->required();
    cmd->add_option("--mode", o->mode, "slice, max or sum along the axis")
        ->capture_default_str()
        ->check(CLI::IsMember({"slice", "max", "sum"}));
    cmd->add_option("--axis", o->axis, "Axis looked along")
        ->capture_default_str()
        ->check(CLI::IsMember({"x", "y", "z"}));
    cmd->add_option("--slice", o->slice, "Slice index for --mode slice (default: the middle)");
    cmd->add_option("--scale", o->scale, "Pixels per cell (default: about 480 pixels across)")
        ->check(CLI::Range(1, 64));
    cmd->add_option("-o,--output", o->out, "PNG file to write")->required();
    cmd->callback([o, &status] { status = runPreview(*o); });
}

}  // namespace osktool
