#pragma once
// The user's acceptance of the terms of use and acknowledgement of the order-risk notice, each
// with the version accepted and when, in "legal_acceptance.json". Every query reads the file, or
// its last save while that is not in the file yet.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::legal {

class LegalAcceptance {
public:
    static constexpr std::string_view FileName = "legal_acceptance.json";

    struct Record {
        std::optional<std::string> TermsVersion;
        std::optional<std::chrono::sys_seconds> TermsAcceptedAtUtc;
        std::optional<std::string> OrderRiskVersion;
        std::optional<std::chrono::sys_seconds> OrderRiskAcceptedAtUtc;

        static const common::FieldTable<Record>& Fields();
        bool operator==(const Record&) const = default;
    };

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Without a clock, the system's.
    explicit LegalAcceptance(std::filesystem::path path, Clock utcNow = nullptr);
    // A record kept in memory only, for the run: nothing is read from or written to a file.
    static LegalAcceptance InMemory(Clock utcNow = nullptr);

    // Told once the record's write has ended (BackgroundSaves::Written): empty when it is in the
    // file, else the Spanish reason; at once for a record kept in memory.
    using Written = std::function<void(const std::string& error)>;

    bool TermsAccepted() const;
    bool OrderRiskAccepted() const;
    void AcceptTerms(Written written = nullptr);
    void AcceptOrderRisk(Written written = nullptr);

    // The stored record; the empty record when the file is missing or cannot be read.
    Record Read() const;
    // Why the file is there but gives no record, or a version of another kind (Spanish); none when
    // it reads (an older version, or none yet, is no problem) or is missing.
    std::optional<std::string> ReadProblem() const;

    // Hands the record to the file's writer thread (BackgroundSaves), which writes it through
    // "legal_acceptance.tmp" and a rename and tells a failure; the record is in use at once.
    void Write(const Record& record, Written written = nullptr);

private:
    std::chrono::sys_seconds Now() const;

    std::filesystem::path path_;
    Clock utcNow_;
    bool inMemory_ = false;
    Record memory_;
};

}  // namespace vc::core::legal
