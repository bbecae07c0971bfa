// How osk writes numbers and sizes in its text output.
#pragma once

#include <cstdint>
#include <string>

namespace osktool {

// Six significant digits ("%.6g"); zero without a sign.
std::string number(double v);
// "512 B", "18.4 KiB", "3.2 MiB".
std::string bytesText(std::int64_t n);
// "1 grid record", "7 grid records".
std::string plural(std::int64_t n, const char* one, const char* many);

}  // namespace osktool
