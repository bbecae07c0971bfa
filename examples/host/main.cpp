// A host in a few lines: report the library's version.
#include <oskloader/oskloader.h>

#include <cstdio>

int main() {
    unsigned int v = MirelanSDKGetVersionNumber();
    std::printf("oskloader %u.%u.%u\n", (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    return 0;
}
