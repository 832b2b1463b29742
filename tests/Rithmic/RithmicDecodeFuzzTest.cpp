// Frames of every template, mutated with a fixed seed: decoding gives a message, nothing, or a
// RithmicException naming the template and the length; never a crash (the sanitizer build runs
// this too).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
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

Bytes SampleFrame(int templateId) {
    std::unique_ptr<gp::Message> m(RithmicTemplates::Prototype(templateId)->New());
    vc::test::SetEveryField(*m);
    m->GetReflection()->SetInt32(m.get(), m->GetDescriptor()->FindFieldByName("template_id"), templateId);
    return RithmicFraming::Encode(*m);
}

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
                frame.resize(Pick(frame.size() + 1));
                break;
            case 2: {  // a length spliced over the bytes at some place
                vc::test::WireBytes length;
                length.Varint(Pick(3) == 0 ? random_() : Pick(2 * frame.size() + 2));
                const std::size_t at = Pick(frame.size() + 1);
                frame.erase(frame.begin() + at, frame.begin() + std::min(frame.size(), at + length.Bytes().size()));
                frame.insert(frame.begin() + at, length.Bytes().begin(), length.Bytes().end());
                break;
            }
            case 3: {  // a random tag with a few random bytes
                vc::test::WireBytes tag;
                tag.Tag(static_cast<int>(Pick(Pick(2) ? 160000 : (1u << 29))), static_cast<int>(Pick(8)));
                Bytes bytes = tag.Bytes();
                for (int i = 0, n = Pick(4); i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(random_()));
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
    std::size_t Pick(std::size_t bound) { return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }
    std::mt19937 random_;
};

// The body parsed as Base, as the protocol parses from a stream: none when malformed.
std::optional<int> BaseTemplateId(const Bytes& body) {
    rti::Base base;
    gp::io::CodedInputStream input(body.data(), static_cast<int>(body.size()));
    if (!base.MergePartialFromCodedStream(&input)) return std::nullopt;
    if (!input.ConsumedEntireMessage() && input.LastTagWas(0)) return std::nullopt;  // a zero tag
    return base.template_id();
}

}  // namespace

TEST(RithmicDecodeFuzzTest, MutatedFramesOfEveryTemplateDecodeOrFailCleanly) {
    const std::regex failure(R"(Mensaje de Rithmic mal formado \(plantilla (-?\d+|desconocida), (\d+) bytes\))");
    Mutator mutator(20240624);
    int messages = 0, nothing = 0, errors = 0;
    const std::vector<int>& ids = RithmicTemplates::Ids();
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const Bytes frame = SampleFrame(ids[k]);
        const Bytes other = SampleFrame(ids[(k + 7) % ids.size()]);
        ASSERT_NE(RithmicFraming::Decode(frame), nullptr) << ids[k];
        for (int round = 0; round < 400; ++round) {
            const Bytes mutated = mutator.Mutate(frame, other);
            const Bytes body = mutated.size() < 4 ? Bytes() : Bytes(mutated.begin() + 4, mutated.end());
            SCOPED_TRACE("plantilla " + std::to_string(ids[k]) + ": " + vc::test::HexText(mutated));
            const std::optional<int> baseId = BaseTemplateId(body);
            try {
                const std::shared_ptr<gp::Message> message = RithmicFraming::Decode(mutated);
                if (mutated.size() >= 4) ASSERT_TRUE(baseId.has_value());
                if (!message) {
                    ++nothing;
                    if (mutated.size() >= 4) EXPECT_EQ(RithmicTemplates::Prototype(*baseId), nullptr);
                    continue;
                }
                ++messages;
                EXPECT_EQ(RithmicFields::TemplateId(*message), *baseId);
                const std::shared_ptr<gp::Message> again = RithmicFraming::Decode(RithmicFraming::Encode(*message));
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(again->SerializeAsString(), message->SerializeAsString());
            } catch (const RithmicException& e) {
                ++errors;
                std::cmatch match;
                ASSERT_TRUE(std::regex_match(e.what(), match, failure)) << e.what();
                EXPECT_EQ(match[2].str(), std::to_string(body.size()));
                if (!baseId) continue;  // Base fails alike; otherwise only the typed parse failed
                EXPECT_EQ(match[1].str(), std::to_string(*baseId));
            }
        }
    }
    EXPECT_GT(messages, 1000);
    EXPECT_GT(nothing, 100);
    EXPECT_GT(errors, 1000);
}
