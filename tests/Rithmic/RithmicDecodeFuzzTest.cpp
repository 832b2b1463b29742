// Frames of every template, mutated with a fixed seed: decoding gives a message, nothing, or a
// RithmicException naming the template and the length; never a crash (the sanitizer build runs
// this too).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicTemplates.h"
#include "Rithmic/Rti/base.pb.h"
#include "Rithmic/Support/RtiSamples.h"
#include "Rithmic/Support/WireBytes.h"

using vc::rithmic::RithmicException;
using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicFraming;
using vc::rithmic::RithmicTemplates;
namespace gp = google::protobuf;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Damages valid frames at random and checks each outcome of decoding against a second opinion.
// SampleFrame fills a message of one template and encodes it, Mutator spoils a copy, and
// BaseTemplateId parses the same body separately to tell which outcome is right. A frame is four
// leading bytes followed by the body, and both the mutations and the checks rely on that split.
Bytes SampleFrame(int templateId) {
    std::unique_ptr<gp::Message> m(RithmicTemplates::Prototype(templateId)->New());
    vc::test::SetEveryField(*m);
    // Set after the filling, which would otherwise leave its own value here and send the decoder
    // to another template.
    m->GetReflection()->SetInt32(m.get(), m->GetDescriptor()->FindFieldByName("template_id"), templateId);
    return RithmicFraming::Encode(*m);
}

// One generator serves all draws, so each mutation depends on every draw before it: adding,
// removing or reordering a Pick changes all later frames. The distribution's results may also
// differ between standard libraries, even with the same seed.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    Bytes Mutate(Bytes frame, const Bytes& other) {
        switch (Pick(5)) {
            case 0:  // bit flips
                for (int i = 0, n = 1 + Pick(3); i < n && !frame.empty(); ++i)
                    frame[Pick(frame.size())] ^= static_cast<std::uint8_t>(1u << Pick(8));
                break;
            case 1:  // truncation
                // The new size runs from zero to the full length, so a frame can lose even its
                // four leading bytes or stay whole.
                frame.resize(Pick(frame.size() + 1));
                break;
            case 2: {  // a length spliced over the bytes at some place
                vc::test::WireBytes length;
                // Mostly a length near the body's; sometimes one far beyond it or beyond 32 bits.
                const std::size_t kind = Pick(6);
                // The second case adds in 64 bits, so the sum can pass 2^32 without wrapping. The
                // usual case runs from 0 to twice the frame size plus one, which falls on both
                // sides of the true length.
                length.Varint(kind == 0 ? 4096 + Pick(65536) : kind == 1 ? (std::uint64_t{1} << 31) + random_() : Pick(2 * frame.size() + 2));
                const std::size_t at = Pick(frame.size() + 1);
                // The erased range is cut at the frame's end. With 10 bytes, a two-byte length at
                // place 9 replaces one byte and the frame grows to 11.
                frame.erase(frame.begin() + at, frame.begin() + std::min(frame.size(), at + length.Bytes().size()));
                frame.insert(frame.begin() + at, length.Bytes().begin(), length.Bytes().end());
                break;
            }
            case 3: {  // a random tag with a few random bytes
                vc::test::WireBytes tag;
                // The upper bound reaches 2^29 - 1, the largest protobuf field number. Field
                // number 0 and wire types 6 and 7, which are not valid, can be drawn too.
                tag.Tag(static_cast<int>(Pick(Pick(2) ? 160000 : (1u << 29))), static_cast<int>(Pick(8)));
                Bytes bytes = tag.Bytes();
                for (int i = 0, n = Pick(4); i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(random_()));
                // Keeps the four leading bytes in place: for 10 bytes the insertion point lies
                // between 4 and 10. The frame must have at least four bytes, or the unsigned
                // subtraction would wrap.
                frame.insert(frame.begin() + 4 + Pick(frame.size() - 3), bytes.begin(), bytes.end());
                break;
            }
            default: {  // a piece of another frame spliced in
                const std::size_t from = Pick(other.size()), length = Pick(other.size() - from + 1);
                frame.insert(frame.begin() + Pick(frame.size() + 1), other.begin() + from, other.begin() + from + length);
                break;
            }
        }
        return frame;
    }

private:
    // The bound is exclusive. Zero is handled apart because bound - 1 would wrap to the largest
    // size.
    std::size_t Pick(std::size_t bound) { return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
    std::mt19937 random_;
};

// The body parsed as Base by the generated parser: none when malformed.
std::optional<int> BaseTemplateId(const Bytes& body) {
    rti::Base base;
    if (!RithmicTemplates::Parse(body, base)) return std::nullopt;
    return base.template_id();
}

}  // namespace

TEST(RithmicDecodeFuzzTest, MutatedFramesOfEveryTemplateDecodeOrFailCleanly) {
    Mutator mutator(20240624);
    int messages = 0, nothing = 0, errors = 0;
    const std::vector<int>& ids = RithmicTemplates::Ids();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const Bytes frame = SampleFrame(ids[k]);
        // The donor is another template seven places on, wrapping round at the end of the list.
        const Bytes other = SampleFrame(ids[(k + 7) % ids.size()]);
        // The undamaged frame must decode first; otherwise later errors would not be due to the
        // mutations.
        ASSERT_NE(RithmicFraming::Decode(frame), nullptr) << ids[k];
        for (int round = 0; round < 400; ++round) {
            const Bytes mutated = mutator.Mutate(frame, other);
            // A frame shorter than four bytes counts as an empty body, so an error for it must
            // report 0 bytes.
            const Bytes body = mutated.size() < 4 ? Bytes() : Bytes(mutated.begin() + 4, mutated.end());
            // Streamed only when an expectation fails.
            auto where = [&] { return "plantilla " + std::to_string(ids[k]) + ": " + vc::test::HexText(mutated); };
            const std::optional<int> baseId = BaseTemplateId(body);
            try {
                const std::shared_ptr<gp::Message> message = RithmicFraming::Decode(mutated);
                if (mutated.size() >= 4) ASSERT_TRUE(baseId.has_value()) << where();
                if (!message) {
                    ++nothing;
                    // An empty result is right only when the body parses but its template is
                    // unknown; malformed bytes must throw instead.
                    if (mutated.size() >= 4) EXPECT_EQ(RithmicTemplates::Prototype(*baseId), nullptr) << where();
                    continue;
                }
                ++messages;
                EXPECT_EQ(RithmicFields::TemplateId(*message), *baseId) << where();
                const std::shared_ptr<gp::Message> again = RithmicFraming::Decode(RithmicFraming::Encode(*message));
                ASSERT_NE(again, nullptr) << where();
                // Compares two serializations rather than the mutated bytes, which may hold the
                // same content in another order or form.
                EXPECT_EQ(again->SerializeAsString(), message->SerializeAsString()) << where();
            } catch (const RithmicException& e) {
                ++errors;
                // Base fails alike, or only the typed parse failed and names the template.
                const std::string named = baseId ? std::to_string(*baseId) : "";
                const std::string tail = ", " + std::to_string(body.size()) + " bytes)";
                // When Base parses, the error must name exactly its template; when it does not,
                // only the text around the name is fixed.
                if (baseId) EXPECT_EQ(e.what(), "Mensaje de Rithmic mal formado (plantilla " + named + tail) << where();
                else EXPECT_TRUE(std::string(e.what()).starts_with("Mensaje de Rithmic mal formado (plantilla ") &&
                                 std::string(e.what()).ends_with(tail)) << e.what() << "\n" << where();
            }
        }
    }
    // Without these floors the test could pass while nearly all mutations ended in one outcome and
    // the other branches went unchecked.
    EXPECT_GT(messages, 1000);
    EXPECT_GT(nothing, 100);
    EXPECT_GT(errors, 1000);
}
