// A host in a few lines: report the library's version, or open the frame file named on the
// command line (an osk, OpenVDB or Field3D frame) and describe it.
#include <oskloader/oskloader.h>

#include <cstdio>

static void describe(IOsk* frame) {
    int res[3];
    frame->gridResolution(res);
    std::printf("resolution %d x %d x %d\n", res[0], res[1], res[2]);

    float tm[12];
    frame->gridTransform(tm);
    std::printf("transform  x (%g, %g, %g)  y (%g, %g, %g)  z (%g, %g, %g)  offset (%g, %g, %g)\n",
                tm[0], tm[1], tm[2], tm[3], tm[4], tm[5], tm[6], tm[7], tm[8], tm[9], tm[10],
                tm[11]);

    std::printf("channels  ");
    for (int c = 0; c < 32; ++c)
        if (frame->hasChannel(c)) std::printf(" %d", c);
    std::printf("\n");

    int groups = frame->particleGroupCount();
    std::printf("particle groups %d\n", groups);
    for (int g = 0; g < groups; ++g) {
        IMirelanPrtGroup* group = frame->particleGroupAt(g);
        std::printf("  %s: %d particles\n", group->groupName(), group->particleCount());
    }
}

int main(int argc, char** argv) {
    unsigned int v = MirelanSDKGetVersionNumber();
    std::printf("oskloader %u.%u.%u\n", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    if (argc < 2) return 0;

    // The companion plug-ins for OpenVDB and Field3D frames, from where they were installed with
    // the library (or from $OSKLOADER_PLUGINS).
    initalizeOskaLoader(nullptr, nullptr, 0);
    IOsk* frame = newIOsk(argv[1]);
    if (!frame) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    describe(frame);
    deleteIOsk(frame);
    return 0;
}
