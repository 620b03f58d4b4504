#pragma once
// A small JSON writer into one string: the API's answers can hold hundreds
// of thousands of coordinates, which a document tree would copy several
// times over. The drawings write with it, and so do the routes.
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::office {

class Json {
public:
    Json& beginObject() { return open('{'); }
    Json& endObject() { return close('}'); }
    Json& beginArray() { return open('['); }
    Json& endArray() { return close(']'); }
    // The key of the next value inside an object.
    Json& key(std::string_view k)
    {
        comma();
        quoted(k);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    Json& value(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        return value(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    Json& value(std::string_view text)
    {
        comma();
        quoted(text);
        return *this;
    }
    Json& value(const char* text) { return value(std::string_view(text)); }
    Json& value(long long n)
    {
        comma();
        out_ += std::to_string(n);
        return *this;
    }
    Json& value(int n) { return value((long long)n); }
    Json& value(long n) { return value((long long)n); }
    // Shortest text that reads back as the same double; null when not finite.
    Json& value(double d)
    {
        comma();
        number(d);
        return *this;
    }
    Json& value(bool b)
    {
        comma();
        out_ += b ? "true" : "false";
        return *this;
    }
    Json& null()
    {
        comma();
        out_ += "null";
        return *this;
    }
    // [a, b] of two numbers, the common case of coordinates.
    Json& pair(double a, double b)
    {
        comma();
        out_ += '[';
        number(a);
        out_ += ',';
        number(b);
        out_ += ']';
        return *this;
    }
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    Json& open(char c)
    {
        comma();
        out_ += c;
        first_ = true;
        return *this;
    }
    Json& close(char c)
    {
        out_ += c;
        first_ = false;
        return *this;
    }
    void comma()
    {
        if (afterKey_)
            afterKey_ = false;
        else if (!first_)
            out_ += ',';
        first_ = false;
    }
    void number(double d)
    {
        if (!std::isfinite(d)) {
            out_ += "null";
            return;
        }
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        out_.append(buf, r.ptr);
    }
    void quoted(std::string_view s)
    {
        out_ += '"';
        for (const char c : s) {
            const auto b = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (b < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out_ += "\\u00";
                out_ += kHex[b >> 4];
                out_ += kHex[b & 15];
            } else {
                out_ += c;
            }
        }
        out_ += '"';
    }

    std::string out_;
    bool first_ = true;
    bool afterKey_ = false;
};

} // namespace kv::office
