#pragma once
// The broker positions the program protected with a stop of its own, by broker, account and
// contract, and their side: what a trading session that opens later (another window, the same
// window again, the program after a restart) compares the position it finds with, so that a stop
// the broker ended meanwhile is told. Kept in "protected_positions.json" of the data folder, or in
// memory only without a file. Writes go to the file's writer thread (BackgroundSaves) and return
// at once. UI thread: every panel of the process shares one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Brokers/Side.h"

namespace vc::core::panel {

class ProtectedPositions {
public:
    static constexpr std::string_view FileName = "protected_positions.json";

    struct Key {
        std::string Broker;    // "IBKR", "Rithmic", a copy group's name
        std::string Account;
        std::string Contract;  // the broker's contract ("ESZ6")
        bool operator==(const Key&) const = default;
    };

    // Reads the file (a file that cannot be read is set aside and the store starts empty).
    explicit ProtectedPositions(std::optional<std::filesystem::path> path = std::nullopt);
    // Waits for the saves handed over (at most BackgroundSaves::EndWait).
    ~ProtectedPositions();
    ProtectedPositions(const ProtectedPositions&) = delete;
    ProtectedPositions& operator=(const ProtectedPositions&) = delete;

    // The side of the position a stop of the program protected (Buy: long); none when none.
    std::optional<brokers::Side> Find(const Key& key) const;
    // The position of that side has a stop of the program now.
    void Protect(const Key& key, brokers::Side side);
    // The position is flat, turned, or its stop was cancelled by the trader.
    void Forget(const Key& key);

private:
    struct Entry {
        Key Where;
        brokers::Side Side = brokers::Side::Buy;
    };

    void Save() const;

    std::optional<std::filesystem::path> path_;
    std::vector<Entry> entries_;
};

}  // namespace vc::core::panel
