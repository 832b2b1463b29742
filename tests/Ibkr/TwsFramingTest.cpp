/*
 * Feeds byte streams through a frame buffer and the decoder and compares the lines a recording
 * handler gathers. DrainInto joins the three: it takes messages until the buffer has no complete
 * one left and logs a decoding failure as a line in its place. The tests vary how the bytes are
 * cut, what a message holds and what its length says.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ibkr/TwsDecoder.h"
#include "Ibkr/TwsFrameBuffer.h"
#include "Ibkr/TwsReadError.h"
#include "RecordingTwsHandler.h"
#include "Support/FakeTws/FakeTwsFrames.h"

using namespace vc::ibkr;
using vc::test::FakeTwsFrames;
using vc::test::RecordingTwsHandler;

namespace {

// Fifty trade and quote frames, as one byte string.
std::string FiftyFrames() {
    std::string bytes;
    for (int i = 0; i < 50; ++i) {
        bytes += i % 2 == 0 ? FakeTwsFrames::Frame(FakeTwsFrames::TickByTickAllLast(7, 1709303400 + i, 5000 + i * 0.25,
                                                                                    std::to_string(i + 1)))
                            : FakeTwsFrames::Frame(FakeTwsFrames::TickByTickBidAsk(8, 1709303400 + i, 5000, 5000.25,
                                                                                   "3", std::to_string(i)));
    }
    return bytes;
}

// Next() is called outside the try, so a bad number costs one message and the loop goes on, while
// a length error leaves this function as an exception.
void DrainInto(TwsFrameBuffer& buffer, RecordingTwsHandler& h) {
    while (auto message = buffer.Next()) {
        try {
            TwsDecoder::Dispatch(*message, 200, h);
        } catch (const TwsReadError& e) {
            h.Add(std::string("ReadError ") + e.what());
        }
    }
}

TEST(TwsFramingTest, ByteByByteAndAllAtOnceDecodeAlike) {
    const std::string bytes = FiftyFrames();
    RecordingTwsHandler whole, bytewise;
    TwsFrameBuffer a, b;
    a.Append(bytes);
    DrainInto(a, whole);
    // Draining after each byte means a frame cut at any point, even inside its length, must wait
    // in the buffer for its last byte.
    for (char c : bytes) {
        b.Append(std::string_view(&c, 1));
        DrainInto(b, bytewise);
    }
    EXPECT_EQ(whole.Log().size(), 50u);
    EXPECT_EQ(whole.Log(), bytewise.Log());
    EXPECT_EQ(whole.Log().front(), "TickByTickAllLast 7 2 1709303400 5000 1 00 [CME] []");
    EXPECT_EQ(whole.Log().back(), "TickByTickBidAsk 8 1709303449 5000 5000.25 3 49 00");
    EXPECT_EQ(a.Buffered(), 0u);
    EXPECT_EQ(b.Buffered(), 0u);
}

TEST(TwsFramingTest, ABadNumberLosesOnlyItsMessage) {
    TwsFrameBuffer buffer;
    buffer.Append(FakeTwsFrames::Frame({"99", "7", "2", "1709303400", "5000,25", "1", "0", "CME", ""}) +
                  FakeTwsFrames::Frame(FakeTwsFrames::TickByTickAllLast(7, 1709303401, 5000.5, "2")));
    RecordingTwsHandler h;
    DrainInto(buffer, h);
    EXPECT_EQ(h.Log(), (std::vector<std::string>{"ReadError mensaje 99: el campo 5 ('5000,25') no es un número",
                                                 "TickByTickAllLast 7 2 1709303401 5000.5 2 00 [CME] []"}));
}

TEST(TwsFramingTest, AnOversizedLengthIsRefusedBeforeAnythingIsKept) {
    TwsFrameBuffer buffer;
    // The length is big-endian: 01 00 00 00 is 16777216, one above the limit. The literal is split
    // because "\x004" would read as one escape, and the size 6 is given because the text holds
    // zero bytes.
    buffer.Append(
        std::string("\x01\x00\x00\x00"
                    "4\0",
                    6));
    try {
        (void)buffer.Next();
        FAIL() << "a length of 16 MiB";
    } catch (const TwsReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "el Gateway anuncia un mensaje de 16777216 bytes (el máximo es 16777215); "
                  "los datos están corruptos y se cierra la conexión");
    }
    EXPECT_EQ(buffer.Buffered(), 6u);
    // the largest length allowed waits for its bytes
    TwsFrameBuffer largest;
    // 00 ff ff ff is 16777215, the limit itself, so Next() reports no message yet instead of
    // throwing.
    largest.Append(std::string("\x00\xff\xff\xff", 4));
    EXPECT_FALSE(largest.Next().has_value());
}

TEST(TwsFramingTest, AnEmptyMessageIsSkipped) {
    TwsFrameBuffer buffer;
    // Four zero bytes announce a length of 0. Next() has to pass over them and return the message
    // behind, or the drain would stop early.
    buffer.Append(std::string("\0\0\0\0", 4) + FakeTwsFrames::Frame(FakeTwsFrames::NextValidId(3)));
    RecordingTwsHandler h;
    DrainInto(buffer, h);
    EXPECT_EQ(h.Log(), std::vector<std::string>{"NextValidId 3"});
}

}  // namespace
