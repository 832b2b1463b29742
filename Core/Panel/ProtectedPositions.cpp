/*
 * Keeps a list of entries in memory, at most one side per key once changed through Protect, and
 * mirrors it to a JSON file when a path was given. The constructor fills the list, Find searches
 * it, and Protect and Forget change it and call Save when something really changed. Save turns the
 * whole list into one document and hands it to the background writer, for which the destructor
 * waits. Without a path the same calls work on memory alone.
 */
#include "Core/Panel/ProtectedPositions.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/JsonFile.h"
#include "Core/Common/JsonWriter.h"

namespace vc::core::panel {

using common::JsonFile;
using common::JsonValue;

namespace {

constexpr std::string_view What = "las posiciones protegidas por un stop";

// Given to the load and to the preparation of an overwrite, so both judge a file by the same test;
// a "positions" that is not an array fails it.
bool Usable(const JsonValue& root) {
    if (!JsonFile::HoldsAnyOf(root, {"positions"})) return false;
    const auto it = root.find("positions");
    return it == root.end() || it->is_array();
}

// A missing key or a value that is not a string gives empty text instead of an exception, which
// lets the constructor drop one damaged entry and go on.
std::string Text(const JsonValue& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

ProtectedPositions::ProtectedPositions(std::optional<std::filesystem::path> path) : path_(std::move(path)) {
    if (!path_) return;
    JsonValue root = JsonValue::object();
    // A save not in the file yet is what the file holds.
    if (const std::optional<std::string> unwritten = common::BackgroundSaves::Unwritten(*path_))
        root = JsonFile::Parse(*path_, *unwritten);
    else if (const JsonFile::Loaded loaded = JsonFile::Load(*path_, What, Usable); loaded.Root)
        root = *loaded.Root;
    // Checked here again because text taken from an unwritten save is parsed without passing
    // through Usable.
    const auto positions = root.find("positions");
    if (positions == root.end() || !positions->is_array()) return;
    for (const JsonValue& e : *positions) {
        if (!e.is_object()) continue;
        Entry entry{{Text(e, "broker"), Text(e, "account"), Text(e, "contract")}, brokers::Side::Buy};
        const std::string side = Text(e, "side");
        // An empty account is accepted, but not an empty broker or contract. A side other than
        // "long" or "short" drops the entry, since guessing one would give Find a wrong answer.
        if (entry.Where.Broker.empty() || entry.Where.Contract.empty() || (side != "long" && side != "short")) continue;
        entry.Side = side == "long" ? brokers::Side::Buy : brokers::Side::Sell;
        entries_.push_back(std::move(entry));
    }
}

ProtectedPositions::~ProtectedPositions() {
    if (path_) common::BackgroundSaves::Finish(*path_);
}

std::optional<brokers::Side> ProtectedPositions::Find(const Key& key) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Where == key; });
    return it == entries_.end() ? std::nullopt : std::optional(it->Side);
}

void ProtectedPositions::Protect(const Key& key, brokers::Side side) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.Where == key; });
    // The same side again is no change, so nothing is written. The opposite side is turned in
    // place below, which keeps a single entry for the key.
    if (it != entries_.end() && it->Side == side) return;
    if (it != entries_.end())
        it->Side = side;
    else
        entries_.push_back({key, side});
    Save();
}

void ProtectedPositions::Forget(const Key& key) {
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& e) { return e.Where == key; });
    if (entries_.size() != before) Save();
}

void ProtectedPositions::Save() const {
    if (!path_) return;
    JsonValue positions = JsonValue::array();
    for (const Entry& e : entries_)
        positions.push_back({{"broker", e.Where.Broker},
                             {"account", e.Where.Account},
                             {"contract", e.Where.Contract},
                             {"side", e.Side == brokers::Side::Buy ? "long" : "short"}});
    JsonValue root = JsonValue::object();
    root["positions"] = std::move(positions);
    // The JSON text is built here, on the caller's thread, and the callback holds its own copy of
    // the path, so the later write reads neither entries_ nor path_.
    common::BackgroundSaves::Save(*path_, {.Naming = common::TempNaming::AppendSuffix}, std::string(What),
                                  common::JsonWriter::Write(root),
                                  [path = *path_] { JsonFile::PrepareOverwrite(path, What, Usable); });
}

}  // namespace vc::core::panel
