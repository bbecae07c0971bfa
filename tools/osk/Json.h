// A small JSON writer: objects, arrays, strings, numbers and booleans, written as they come.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace osktool {

class Json {
public:
    Json& beginObject() { return open('{'); }
    Json& endObject() { return close('}'); }
    Json& beginArray() { return open('['); }
    Json& endArray() { return close(']'); }

    Json& key(const std::string& k) {
        comma();
        quote(k);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    Json& value(const std::string& s) {
        comma();
        quote(s);
        return *this;
    }
    Json& value(const char* s) { return value(std::string(s ? s : "")); }
    Json& value(bool b) {
        comma();
        out_ += b ? "true" : "false";
        return *this;
    }
    Json& value(long long n) {
        comma();
        out_ += std::to_string(n);
        return *this;
    }
    Json& value(int n) { return value(static_cast<long long>(n)); }
    Json& value(double d) {
        comma();
        if (!std::isfinite(d)) {
            out_ += "null";
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.9g", d);
            out_ += buf;
        }
        return *this;
    }
    Json& null() {
        comma();
        out_ += "null";
        return *this;
    }
    template <class T>
    Json& field(const std::string& k, const T& v) {
        key(k);
        return value(v);
    }

    const std::string& text() const { return out_; }

private:
    Json& open(char c) {
        comma();
        out_ += c;
        first_.push_back(true);
        return *this;
    }
    Json& close(char c) {
        out_ += c;
        first_.pop_back();
        return *this;
    }
    void comma() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
        }
    }
    void quote(const std::string& s) {
        out_ += '"';
        for (unsigned char c : s) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out_ += buf;
                    } else {
                        out_ += static_cast<char>(c);
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace osktool
