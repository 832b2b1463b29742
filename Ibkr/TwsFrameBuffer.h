#pragma once
// Bytes received from the gateway, cut into messages: each message is a 4-byte big-endian length
// followed by that many bytes. The storage is kept and reused, so steady reading allocates nothing.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vc::ibkr {

class TwsFrameBuffer {
public:
    // Room for at least `minimum` more bytes, at the end of what is buffered. Valid until the next
    // call of any member.
    std::span<char> Writable(std::size_t minimum);
    // `count` bytes were written at the start of the last Writable span.
    void Commit(std::size_t count) noexcept { end_ += count; }
    void Append(std::string_view bytes);

    // The next whole message without its length, taken out of the buffer; none while it is still
    // incomplete. The view stays valid until bytes are added. A TwsReadError when the length is
    // above TwsProtocol::MaxMessageLength (nothing is taken out then).
    std::optional<std::string_view> Next();

    std::size_t Buffered() const noexcept { return end_ - begin_; }
    void Clear() noexcept { begin_ = end_ = 0; }

private:
    std::vector<char> data_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace vc::ibkr
