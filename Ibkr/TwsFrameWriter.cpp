/*
 * Collects one frame in a string that is reused from message to message. Begin reserves the
 * length, the Add calls append fields, and Finish fills in the length once the size is known.
 */
#include "Ibkr/TwsFrameWriter.h"

#include <fmt/format.h>

#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

namespace {

// A length of 300 becomes the bytes 0, 0, 1, 44.
void PutLength(std::string& out, std::size_t at, std::size_t length) {
    out[at] = static_cast<char>((length >> 24) & 0xFF);
    out[at + 1] = static_cast<char>((length >> 16) & 0xFF);
    out[at + 2] = static_cast<char>((length >> 8) & 0xFF);
    out[at + 3] = static_cast<char>(length & 0xFF);
}

}  // namespace

TwsFrameWriter& TwsFrameWriter::Begin(int messageId) {
    // Four bytes kept for the length; Finish relies on them, so Begin must come first.
    buffer_.assign(4, '\0');
    return Add(static_cast<std::int32_t>(messageId));
}

TwsFrameWriter& TwsFrameWriter::Add(std::string_view text) {
    buffer_.append(text);
    buffer_.push_back('\0');
    return *this;
}

TwsFrameWriter& TwsFrameWriter::Add(std::int32_t value) {
    fmt::format_to(std::back_inserter(buffer_), "{}", value);
    buffer_.push_back('\0');
    return *this;
}

TwsFrameWriter& TwsFrameWriter::Add(std::int64_t value) {
    fmt::format_to(std::back_inserter(buffer_), "{}", value);
    buffer_.push_back('\0');
    return *this;
}

TwsFrameWriter& TwsFrameWriter::Add(double value) {
    if (value != TwsProtocol::UnsetDouble) fmt::format_to(std::back_inserter(buffer_), "{}", value);
    buffer_.push_back('\0');
    return *this;
}

// Literals reach the const char* overload; without it they would convert to bool and "" would be
// sent as 1.
TwsFrameWriter& TwsFrameWriter::Add(bool value) {
    buffer_.push_back(value ? '1' : '0');
    buffer_.push_back('\0');
    return *this;
}

TwsFrameWriter& TwsFrameWriter::AddMax(std::int32_t value) {
    if (value != TwsProtocol::UnsetInt) fmt::format_to(std::back_inserter(buffer_), "{}", value);
    buffer_.push_back('\0');
    return *this;
}

std::string_view TwsFrameWriter::Finish() {
    // The length does not count its own four bytes. The returned view lasts until the writer is
    // next changed.
    PutLength(buffer_, 0, buffer_.size() - 4);
    return buffer_;
}

std::string TwsFrameWriter::Handshake(int minVersion, int maxVersion) {
    std::string out("API", 3);
    out.push_back('\0');
    const std::string versions = fmt::format("v{}..{}", minVersion, maxVersion);
    out.append(4, '\0');
    // The length starts at offset 4, after "API" and its NUL; "v100..200" would give 9.
    PutLength(out, 4, versions.size());
    out += versions;
    return out;
}

}  // namespace vc::ibkr
