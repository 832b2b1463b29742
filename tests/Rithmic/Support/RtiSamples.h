/*
 * Fills a message and states its expected bytes from one set of sample values, so a difference
 * between the two comes from the encoding and not from the data. SetEveryField walks the
 * descriptor and stores the values by reflection, while EveryFieldBytes walks the same descriptor
 * and writes them with WireBytes. A value depends only on the field's descriptor and the list
 * index, and both calls need the same listLength.
 */
#pragma once
// Messages of the family with every field set to a value of its own, through reflection, and the
// bytes that writing them must give (fields in ascending number, lists unpacked).

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "Rithmic/Support/WireBytes.h"

namespace vc::test {

namespace rti_samples {

using google::protobuf::FieldDescriptor;

// The index shifts the number, so list entries differ, but the sign of an int32 hangs on the field
// number alone: field 7 gives -7 and -8, field 8 gives 8 and 9.
inline std::int64_t SampleInt(const FieldDescriptor& f, int i) {
    const std::int64_t n = f.number() + i;
    switch (f.cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: return f.number() % 2 ? -(n % 100000) : n % 100000;
        case FieldDescriptor::CPPTYPE_UINT32: return n;
        // The shift lifts the value above the low 32 bits, so cutting it to 32 bits would leave
        // zero; field 1 gives 8589934592.
        case FieldDescriptor::CPPTYPE_UINT64: return static_cast<std::int64_t>(static_cast<std::uint64_t>(n) << 33);
        case FieldDescriptor::CPPTYPE_BOOL: return 1 - i % 2;
        case FieldDescriptor::CPPTYPE_ENUM: {
            const auto* e = f.enum_type();
            // Counts back from the last declared value and wraps: with three values, entries 0 to
            // 3 take positions 2, 1, 0 and 2.
            return e->value(e->value_count() - 1 - i % e->value_count())->number();
        }
        default: return 0;
    }
}

// A quarter is exact in binary, so no rounding enters the comparison: field 7, entry 1 gives 8.25.
inline double SampleDouble(const FieldDescriptor& f, int i) { return f.number() + 0.25 + i; }
inline std::string SampleString(const FieldDescriptor& f, int i) { return "v" + std::to_string(f.number()) + "-" + std::to_string(i); }

// Repeated fields are appended to, so calls must come with i ascending to match the order of the
// expected bytes; singular fields are overwritten.
inline void Set(google::protobuf::Message& m, const FieldDescriptor& f, int i) {
    const auto* r = m.GetReflection();
    const bool list = f.is_repeated();
    switch (f.cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            list ? r->AddInt32(&m, &f, static_cast<std::int32_t>(SampleInt(f, i)))
                 : r->SetInt32(&m, &f, static_cast<std::int32_t>(SampleInt(f, i)));
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            list ? r->AddUInt32(&m, &f, static_cast<std::uint32_t>(SampleInt(f, i)))
                 : r->SetUInt32(&m, &f, static_cast<std::uint32_t>(SampleInt(f, i)));
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            list ? r->AddUInt64(&m, &f, static_cast<std::uint64_t>(SampleInt(f, i)))
                 : r->SetUInt64(&m, &f, static_cast<std::uint64_t>(SampleInt(f, i)));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            list ? r->AddBool(&m, &f, SampleInt(f, i) != 0) : r->SetBool(&m, &f, SampleInt(f, i) != 0);
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            list ? r->AddEnumValue(&m, &f, static_cast<int>(SampleInt(f, i)))
                 : r->SetEnumValue(&m, &f, static_cast<int>(SampleInt(f, i)));
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            list ? r->AddDouble(&m, &f, SampleDouble(f, i)) : r->SetDouble(&m, &f, SampleDouble(f, i));
            break;
        case FieldDescriptor::CPPTYPE_STRING:
            list ? r->AddString(&m, &f, SampleString(f, i)) : r->SetString(&m, &f, SampleString(f, i));
            break;
        default: break;
    }
}

inline void Write(WireBytes& out, const FieldDescriptor& f, int i) {
    switch (f.cpp_type()) {
        case FieldDescriptor::CPPTYPE_DOUBLE: out.Double(f.number(), SampleDouble(f, i)); break;
        case FieldDescriptor::CPPTYPE_STRING: out.String(f.number(), SampleString(f, i)); break;
        // Int writes a plain varint, so the messages must not hold sint or fixed integers, which
        // share these C++ types but not this encoding.
        default: out.Int(f.number(), SampleInt(f, i)); break;
    }
}

}  // namespace rti_samples

// Every field of `m` set: singular fields once, repeated fields `listLength` times.
inline void SetEveryField(google::protobuf::Message& m, int listLength = 2) {
    const auto* d = m.GetDescriptor();
    for (int k = 0; k < d->field_count(); ++k) {
        const auto& f = *d->field(k);
        // The message must start with empty lists, because entries are added after those already
        // there.
        for (int i = 0; i < (f.is_repeated() ? listLength : 1); ++i) rti_samples::Set(m, f, i);
    }
}

// What writing a message filled by SetEveryField gives.
inline std::vector<std::uint8_t> EveryFieldBytes(const google::protobuf::Descriptor& d, int listLength = 2) {
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    for (int k = 0; k < d.field_count(); ++k) fields.push_back(d.field(k));
    // The descriptor lists fields in declaration order, so they are sorted into the order the
    // bytes are expected in.
    std::sort(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->number() < b->number(); });
    WireBytes out;
    for (const auto* f : fields)
        for (int i = 0; i < (f->is_repeated() ? listLength : 1); ++i) rti_samples::Write(out, *f, i);
    return out.Bytes();
}

}  // namespace vc::test
