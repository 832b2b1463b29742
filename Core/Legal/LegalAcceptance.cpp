/*
 * Answers whether the current versions of two legal texts were accepted, and records new
 * acceptances. Queries go through Read, which turns a failure into an empty record, so a damaged
 * file counts as not accepted; ReadProblem goes through the same steps to put the reason into
 * words. Accepting reads the record, changes one version and its time, and passes the whole record
 * to Write.
 */
#include "Core/Legal/LegalAcceptance.h"

#include <nlohmann/json.hpp>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonSerializer.h"
#include "Core/Common/UtcTimeText.h"
#include "Core/Legal/LegalTexts.h"

namespace vc::core::legal {

using common::FieldTable;

// ReadProblem spells out the same keys by hand, so a key added or renamed here has to change there
// too.
const FieldTable<LegalAcceptance::Record>& LegalAcceptance::Record::Fields() {
    using T = FieldTable<Record>;
    static const T table(common::AbsentKeys::Default, {
                                                          T::Member<&Record::TermsVersion>("terms_version"),
                                                          T::Member<&Record::TermsAcceptedAtUtc>("terms_accepted_at_utc"),
                                                          T::Member<&Record::OrderRiskVersion>("order_risk_version"),
                                                          T::Member<&Record::OrderRiskAcceptedAtUtc>("order_risk_accepted_at_utc"),
                                                      });
    return table;
}

// An empty std::function throws when called, so it is replaced here and Now can call the clock
// without a check.
LegalAcceptance::LegalAcceptance(std::filesystem::path path, Clock utcNow)
    : path_(std::move(path)), utcNow_(utcNow ? std::move(utcNow) : Clock([] { return std::chrono::system_clock::now(); })) {}

LegalAcceptance LegalAcceptance::InMemory(Clock utcNow) {
    // The empty path goes unused: Read, ReadProblem and Write test inMemory_ before they touch
    // path_.
    LegalAcceptance store({}, std::move(utcNow));
    store.inMemory_ = true;
    return store;
}

std::chrono::sys_seconds LegalAcceptance::Now() const { return std::chrono::floor<std::chrono::seconds>(utcNow_()); }

LegalAcceptance::Record LegalAcceptance::Read() const {
    if (inMemory_) return memory_;
    try {
        const std::optional<std::string> text = common::JsonFile::SavedText(path_);
        if (!text) return {};
        const common::JsonValue root = common::JsonDocument::Parse(*text);
        if (!root.is_object()) return {};
        // A value of another type, or a time that does not parse, counts as absent.
        return common::JsonSerializer::ReadRecordLenient(root, Record{});
    } catch (const std::exception&) {
        return {};  // unreadable: nothing accepted, the user is asked again (ReadProblem says why)
    }
}

std::optional<std::string> LegalAcceptance::ReadProblem() const {
    if (inMemory_) return std::nullopt;
    try {
        const std::optional<std::string> text = common::JsonFile::SavedText(path_);
        if (!text) return std::nullopt;
        const common::JsonValue root = common::JsonDocument::Parse(*text);
        if (!root.is_object()) return std::string("no es un objeto JSON");
        if (!common::JsonFile::HoldsAnyOf(root, {"terms_version", "terms_accepted_at_utc", "order_risk_version",
                                                 "order_risk_accepted_at_utc"}))
            return std::string("no guarda ninguna aceptación, solo otros datos");
        // The versions alone are checked, since they decide acceptance; a bad time does not bring
        // the question back. A null counts as absent.
        for (const char* version : {"terms_version", "order_risk_version"}) {
            const auto it = root.find(version);
            if (it != root.end() && !it->is_string() && !it->is_null())
                return "«" + std::string(version) + "» no es un texto";
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

void LegalAcceptance::Write(const Record& record, Written written) {
    if (inMemory_) {
        memory_ = record;
        // Runs before Write returns, unlike a save to the file, which reports when the writer has
        // ended.
        if (written) written({});
        return;
    }
    common::BackgroundSaves::Save(path_, {.Naming = common::TempNaming::ReplaceExtension, .KeepOriginalCopy = false},
                                  "la aceptación de las condiciones", common::JsonSerializer::ToText(record), nullptr,
                                  std::move(written));
}

// An absent version compares unequal, so it means not accepted. The match is exact: an older and a
// newer version both fail.
bool LegalAcceptance::TermsAccepted() const { return Read().TermsVersion == LegalTexts::TermsVersion; }

bool LegalAcceptance::OrderRiskAccepted() const { return Read().OrderRiskVersion == LegalTexts::OrderRiskVersion; }

void LegalAcceptance::AcceptTerms(Written written) {
    Record r = Read();
    r.TermsVersion = std::string(LegalTexts::TermsVersion);
    r.TermsAcceptedAtUtc = Now();
    Write(r, std::move(written));
}

void LegalAcceptance::AcceptOrderRisk(Written written) {
    // Starts from the stored record so that the terms' version and time survive the save. Read
    // also sees a save still on its way to the file, so accepting both texts in quick succession
    // keeps both.
    Record r = Read();
    r.OrderRiskVersion = std::string(LegalTexts::OrderRiskVersion);
    r.OrderRiskAcceptedAtUtc = Now();
    Write(r, std::move(written));
}

}  // namespace vc::core::legal
