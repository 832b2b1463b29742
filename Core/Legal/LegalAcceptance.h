#pragma once
// The user's acceptance of the terms of use and acknowledgement of the order-risk notice, each
// with the version accepted and when, in "legal_acceptance.json". Every query reads the file.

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

    bool TermsAccepted() const;
    bool OrderRiskAccepted() const;
    void AcceptTerms();
    void AcceptOrderRisk();

    // The stored record; the empty record when the file is missing or cannot be read.
    Record Read() const;
    // Why the file is there but gives no record, or a version of another kind (Spanish); none when
    // it reads (an older version, or none yet, is no problem) or is missing.
    std::optional<std::string> ReadProblem() const;

    // Writes through "legal_acceptance.tmp" and a rename; errors reach the caller.
    void Write(const Record& record);

private:
    std::chrono::sys_seconds Now() const;

    std::filesystem::path path_;
    Clock utcNow_;
    bool inMemory_ = false;
    Record memory_;
};

}  // namespace vc::core::legal
