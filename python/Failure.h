// The one error the module raises for what went wrong with a file: oskloader.Error, carrying a
// short stable kind (for code that branches on it), the path and the reason in words.
#pragma once

#include <stdexcept>
#include <string>

namespace oskpy {

// Stable kinds of oskloader.Error.
namespace kind {
constexpr const char* notFound = "not_found";
constexpr const char* notAFile = "not_a_file";
constexpr const char* permission = "permission_denied";
constexpr const char* unknownFormat = "unknown_format";
constexpr const char* truncated = "truncated";
constexpr const char* broken = "broken";
constexpr const char* plugInMissing = "plugin_missing";
constexpr const char* noMapping = "no_mapping";
constexpr const char* importFailed = "import_failed";
constexpr const char* undecodable = "undecodable";
constexpr const char* badInput = "bad_input";
constexpr const char* writeFailed = "write_failed";
}  // namespace kind

class Failure : public std::runtime_error {
public:
    Failure(std::string kind, std::string path, std::string reason)
        : std::runtime_error(path.empty() ? reason : path + ": " + reason),
          kind_(std::move(kind)),
          path_(std::move(path)),
          reason_(std::move(reason)) {}

    const std::string& kind() const { return kind_; }
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string kind_, path_, reason_;
};

}  // namespace oskpy
