/*
 * Holds received bytes between begin_ and end_ of one vector and hands them out as whole messages.
 * The caller fills a Writable span, calls Commit, then calls Next until it gives none.
 */
#include "Ibkr/TwsFrameBuffer.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadError.h"

namespace vc::ibkr {

std::span<char> TwsFrameBuffer::Writable(std::size_t minimum) {
    if (data_.size() - end_ < minimum) {
        // Moving the unread bytes to the front reclaims space before any growth.
        if (begin_ > 0) {
            std::memmove(data_.data(), data_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        // With 10 unread bytes in 16 and 20 more wanted, the size becomes max(30, 32) = 32.
        if (data_.size() - end_ < minimum) data_.resize(std::max(end_ + minimum, data_.size() * 2));
    }
    return {data_.data() + end_, data_.size() - end_};
}

void TwsFrameBuffer::Append(std::string_view bytes) {
    const std::span<char> room = Writable(bytes.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    Commit(bytes.size());
}

std::optional<std::string_view> TwsFrameBuffer::Next() {
    if (end_ - begin_ < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + begin_);
    const std::uint32_t length =
        (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    // Tested before waiting, or a corrupt length would keep Next waiting for bytes that may not
    // come.
    if (length > TwsProtocol::MaxMessageLength)
        throw TwsReadError(
            fmt::format("el Gateway anuncia un mensaje de {} bytes (el máximo es {}); los datos están "
                        "corruptos y se cierra la conexión",
                        length, TwsProtocol::MaxMessageLength));
    if (end_ - begin_ < 4 + std::size_t{length}) return std::nullopt;
    const std::string_view message(data_.data() + begin_ + 4, length);
    begin_ += 4 + std::size_t{length};
    // Only the indices are reset, so the returned view still finds its bytes.
    if (begin_ == end_) begin_ = end_ = 0;
    return message;
}

}  // namespace vc::ibkr
