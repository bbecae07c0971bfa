/*
 * Formats numbers, byte sizes and counted nouns through small local buffers, returning each as a
 * new string.
 */
#include "tools/osk/TextFormat.h"

#include <cstdio>

namespace osktool {

std::string number(double v) {
    char buf[32];
    if (v == 0) v = 0;  // a negative zero is printed as 0
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string bytesText(std::int64_t n) {
    char buf[32];
    // Each unit is kept up to ten of the next: 10239 prints as 10239 B, 10240 as 10.0 KiB.
    if (n < 10 * 1024)
        std::snprintf(buf, sizeof buf, "%lld B", static_cast<long long>(n));
    else if (n < 10 * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f KiB", n / 1024.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f MiB", n / 1048576.0);
    return buf;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace osktool
