// A fresh temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace osk {
namespace test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path()/name, with the system's separator; both are UTF-8.
    std::string file(const std::string& name) const;
    // Writes bytes to path()/name and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);
// The contents of a text file (such as the log) in the text mode of the system: a line ends
// with "\n" whatever the system writes.
std::string readTextFile(const std::string& path);

}  // namespace test
}  // namespace osk
