/*
 * Checks reading and writing template id, user message and response codes on protobuf messages
 * whose concrete type the helper is not told. Generated messages cover the expected shapes, a
 * descriptor message covers a type with none of the fields, and a type built at run time covers
 * right names with wrong shapes. In the last two cases a read must give 0, nullopt or an empty
 * list, and a write must leave the message as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

#include "Rithmic/RithmicFields.h"
#include "Rithmic/Rti/forced_logout.pb.h"
#include "Rithmic/Rti/reject.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"

using vc::rithmic::RithmicFields;
namespace gp = google::protobuf;

namespace {

// A message type that names the three fields with the wrong shapes: template_id a string,
// user_msg a single string, rp_code a list of numbers.
class MisshapenType {
public:
    // Describes the type in code and builds it in a private pool, so no .proto file is needed and
    // the names cannot clash with the generated types.
    MisshapenType() {
        gp::FileDescriptorProto file;
        file.set_name("misshapen.proto");
        file.set_package("test");
        gp::DescriptorProto* message = file.add_message_type();
        message->set_name("Misshapen");
        auto add = [&](const char* name, int number, gp::FieldDescriptorProto::Type type,
                       gp::FieldDescriptorProto::Label label) {
            gp::FieldDescriptorProto* f = message->add_field();
            f->set_name(name);
            f->set_number(number);
            f->set_type(type);
            f->set_label(label);
        };
        add("template_id", 154467, gp::FieldDescriptorProto::TYPE_STRING, gp::FieldDescriptorProto::LABEL_OPTIONAL);
        add("user_msg", 132760, gp::FieldDescriptorProto::TYPE_STRING, gp::FieldDescriptorProto::LABEL_OPTIONAL);
        add("rp_code", 132766, gp::FieldDescriptorProto::TYPE_INT32, gp::FieldDescriptorProto::LABEL_REPEATED);
        // The descriptor belongs to pool_, so it is valid only as long as this object lives.
        descriptor_ = pool_.BuildFile(file)->message_type(0);
    }

    // The factory keeps the prototype and the caller owns the new message. Destroy that message
    // before this object, because its type data lives in the factory and the pool.
    std::unique_ptr<gp::Message> New() { return std::unique_ptr<gp::Message>(factory_.GetPrototype(descriptor_)->New()); }

private:
    gp::DescriptorPool pool_;
    gp::DynamicMessageFactory factory_;
    const gp::Descriptor* descriptor_ = nullptr;
};

}  // namespace

TEST(RithmicFieldsTest, ReadsTheCommonFieldsByName) {
    rti::Reject reject;
    reject.set_template_id(75);
    reject.add_user_msg("key-1");
    reject.add_user_msg("key-2");
    reject.add_rp_code("3");
    reject.add_rp_code("permiso denegado");
    EXPECT_EQ(RithmicFields::TemplateId(reject), 75);
    EXPECT_EQ(RithmicFields::UserMessage(reject), "key-1");
    EXPECT_EQ(RithmicFields::ResponseCodes(reject), (std::vector<std::string>{"3", "permiso denegado"}));

    // Unset fields have distinct results: 0 for the number, nullopt rather than an empty string
    // for the message, and an empty list for the codes.
    rti::Reject empty;
    EXPECT_EQ(RithmicFields::TemplateId(empty), 0);
    EXPECT_EQ(RithmicFields::UserMessage(empty), std::nullopt);
    EXPECT_TRUE(RithmicFields::ResponseCodes(empty).empty());
}

TEST(RithmicFieldsTest, ATypeWithoutTheFieldsReadsAsHavingNone) {
    rti::ForcedLogout logout;  // template_id alone
    logout.set_template_id(77);
    EXPECT_EQ(RithmicFields::TemplateId(logout), 77);
    EXPECT_EQ(RithmicFields::UserMessage(logout), std::nullopt);
    EXPECT_TRUE(RithmicFields::ResponseCodes(logout).empty());
    RithmicFields::SetUserMessage(logout, "key");
    // The template id alone takes four bytes, three for the tag and one for 77. The size also
    // counts unknown fields, so 4 proves that SetUserMessage added nothing at all.
    EXPECT_EQ(logout.ByteSizeLong(), 4u);
    EXPECT_EQ(RithmicFields::Repeated(logout, "user_msg"), std::nullopt);

    gp::FileDescriptorProto other;  // a message of no template at all
    EXPECT_EQ(RithmicFields::TemplateId(other), 0);
    EXPECT_EQ(RithmicFields::UserMessage(other), std::nullopt);
    EXPECT_TRUE(RithmicFields::ResponseCodes(other).empty());
}

TEST(RithmicFieldsTest, FieldsOfAnotherShapeReadAsAbsent) {
    MisshapenType type;
    std::unique_ptr<gp::Message> m = type.New();
    const gp::Descriptor* d = m->GetDescriptor();
    m->GetReflection()->SetString(m.get(), d->FindFieldByName("template_id"), "150");
    m->GetReflection()->SetString(m.get(), d->FindFieldByName("user_msg"), "key");
    m->GetReflection()->AddInt32(m.get(), d->FindFieldByName("rp_code"), 0);
    EXPECT_EQ(RithmicFields::TemplateId(*m), 0);
    EXPECT_EQ(RithmicFields::UserMessage(*m), std::nullopt);
    EXPECT_TRUE(RithmicFields::ResponseCodes(*m).empty());
    RithmicFields::SetUserMessage(*m, "other");
    // The single string keeps its value: SetUserMessage writes to a list of strings and must not
    // overwrite a lone one.
    EXPECT_EQ(m->GetReflection()->GetString(*m, d->FindFieldByName("user_msg")), "key");
    EXPECT_EQ(RithmicFields::Repeated(*m, "rp_code"), std::nullopt);
}

TEST(RithmicFieldsTest, SetUserMessageAppendsAndTheEchoGivesTheFirst) {
    rti::RequestNewOrder order;
    order.add_user_msg("own text");
    RithmicFields::SetUserMessage(order, "key");
    ASSERT_EQ(order.user_msg_size(), 2);
    EXPECT_EQ(order.user_msg(1), "key");
    EXPECT_EQ(RithmicFields::UserMessage(order), "own text");
}

// An existing but empty list gives a view with count 0, while nullopt means there is no such list
// of strings. Add writes through to the message, as the read of rp_code(0) shows.
TEST(RithmicFieldsTest, RepeatedIsAViewOfANamedList) {
    rti::Reject reject;
    std::optional<vc::rithmic::RithmicStringList> codes = RithmicFields::Repeated(reject, "rp_code");
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(codes->Count(), 0);
    codes->Add("5");
    codes->Add("sin datos");
    EXPECT_EQ(codes->Count(), 2);
    EXPECT_EQ(codes->At(1), "sin datos");
    EXPECT_EQ(reject.rp_code(0), "5");
    EXPECT_EQ(RithmicFields::Repeated(reject, "template_id"), std::nullopt);  // not a list
    EXPECT_EQ(RithmicFields::Repeated(reject, "nothing"), std::nullopt);
}
