/*
 * Keeps a CSV history of level comparisons and computes statistics from it. Record builds a key
 * from snapshot time, symbol and expiry, checks it against the keys already known, queues one line
 * per comparable level and lets WritePending append the queue to the file. ReadAll parses those
 * lines back, both for LoadKeys, which seeds the known keys, and for callers that pass the samples
 * to Summarize. The mutex covers the keys and the queue during Record.
 */
#include "Core/Gamma/GammaComparisonLog.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <system_error>

#include "Core/Common/DataFolder.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Common/UtcTimeText.h"
#include "Core/Gamma/IsoDate.h"

namespace vc::core::gamma {

using namespace std::chrono;

namespace {

// The parts are views into the line, which must outlive them. Empty fields are kept, so "a,,b"
// gives three parts and an empty line gives one. Quotes have no special meaning.
std::vector<std::string_view> SplitCommas(std::string_view line) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = line.find(',');
        parts.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        line.remove_prefix(comma + 1);
    }
}

}  // namespace

std::filesystem::path GammaComparisonLog::DefaultPath() { return common::DataFolder::File(FileName); }

const std::shared_ptr<GammaComparisonLog>& GammaComparisonLog::Default() {
    static const std::shared_ptr<GammaComparisonLog> log = std::make_shared<GammaComparisonLog>(DefaultPath());
    return log;
}

// The key doubles as the first three columns of a written line. LoadKeys rebuilds it from parsed
// values, so its format must survive the round trip through ReadAll, or snapshots from earlier
// runs would not be recognised.
std::string GammaComparisonLog::KeyOf(sys_seconds at, std::string_view symbol, year_month_day expiry) {
    const sys_days day = floor<days>(at);
    const hh_mm_ss<seconds> time{at - day};
    return fmt::format("{}T{:02}:{:02}:{:02},{},{}", IsoDate::Format(year_month_day{day}), time.hours().count(),
                       time.minutes().count(), time.seconds().count(), symbol, IsoDate::Format(expiry));
}

void GammaComparisonLog::Record(const UnderlyingIndex& underlying, const DoradeExpiry& dorade,
                                const std::vector<GammaLevelComparison>& comparison, sys_seconds fallbackTime) {
    const std::string key = KeyOf(dorade.SnapshotAt.value_or(fallbackTime), underlying.IndexName, dorade.Expiry);
    std::lock_guard lock(mutex_);
    // The file is read once, on the first call that succeeds. If reading fails, nothing is
    // recorded, because duplicates could not be detected without the keys.
    if (!keys_) {
        try {
            keys_ = LoadKeys();
        } catch (const std::exception&) {
            return;  // loaded again next time
        }
    }
    // The key is remembered before anything is written, and also when no level has both values.
    // Lines left over from a failed write go out with the next snapshot that passes this test.
    if (!keys_->insert(key).second) return;
    for (const GammaLevelComparison& c : comparison)
        if (c.Difference())
            pending_.push_back(fmt::format("{},{},{},{},{}\n", key, c.Label, common::FormatNumber(*c.Own, "0.##"),
                                           common::FormatNumber(*c.Dorade, "0.##"),
                                           common::FormatNumber(underlying.BucketPoints, "0.##")));
    WritePending();
}

// Record calls this with the mutex held. True means that no line is left waiting.
bool GammaComparisonLog::WritePending() {
    if (pending_.empty()) return true;
    try {
        std::error_code ec;
        // The error code is ignored here because a missing folder shows up when the file fails to
        // open.
        if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
        std::string text;
        if (!std::filesystem::exists(path_)) text = std::string(Header) + "\n";
        for (const std::string& line : pending_) text += line;
        std::ofstream out(path_, std::ios::binary | std::ios::app);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) return false;
        // The queue is emptied only after a successful flush, so a failed attempt keeps its lines
        // for later.
        pending_.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<GammaComparisonSample> GammaComparisonLog::ReadAll() const {
    std::vector<GammaComparisonSample> samples;
    if (!std::filesystem::exists(path_)) return samples;
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        throw std::filesystem::filesystem_error("no se pudo leer el registro de comparaciones", path_,
                                                std::make_error_code(std::errc::permission_denied));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // The first line is taken as the header and skipped without checking its text.
        if (first) {
            first = false;
            continue;
        }
        // Binary mode leaves the carriage return of Windows line ends in place, and it would
        // otherwise stick to the last column.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string_view> parts = SplitCommas(line);
        if (parts.size() != 7) continue;
        const auto at = common::UtcTimeText::Parse(parts[0]);
        const auto expiry = IsoDate::Parse(parts[2]);
        const auto tolerance = Number(parts[6]);
        // Time, expiry and tolerance are required, but an unreadable level value only leaves that
        // side of the sample empty.
        if (!at || !expiry || !tolerance) continue;
        samples.push_back({*at, std::string(parts[1]), *expiry, std::string(parts[3]), Number(parts[4]), Number(parts[5]),
                           *tolerance});
    }
    return samples;
}

std::set<std::string> GammaComparisonLog::LoadKeys() const {
    std::set<std::string> keys;
    // The lines of one snapshot share a key, so the set reduces them to a single entry.
    for (const GammaComparisonSample& s : ReadAll()) keys.insert(KeyOf(s.SnapshotAt, s.Symbol, s.Expiry));
    return keys;
}

std::optional<double> GammaComparisonLog::Number(std::string_view text) {
    text = common::Text::Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    // from_chars would also accept "inf" and "nan", so a digit or a point must come first after
    // the sign. The leading plus is removed above because from_chars rejects it.
    if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12abc" gives no number.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<GammaComparisonSummary> GammaComparisonLog::Summarize(const std::vector<GammaComparisonSample>& samples) {
    std::vector<std::string> labels;  // first appearance
    std::map<std::string, std::vector<std::pair<double, double>>> groups;  // label → (|difference|, tolerance)
    for (const GammaComparisonSample& s : samples) {
        const auto difference = s.Difference();
        if (!difference) continue;
        auto& group = groups[s.Label];
        // An empty group means the label is new. Samples without a difference were skipped before,
        // so each listed label has at least one value, and the division and d.back() below rely on
        // that.
        if (group.empty()) labels.push_back(s.Label);
        group.emplace_back(std::abs(*difference), s.Tolerance);
    }
    auto position = [](const std::string& label) {
        const auto it = std::find(LabelOrder.begin(), LabelOrder.end(), label);
        // Labels outside LabelOrder get −1 and therefore sort ahead of the known ones, in order of
        // first appearance.
        return it == LabelOrder.end() ? -1 : static_cast<int>(it - LabelOrder.begin());
    };
    std::stable_sort(labels.begin(), labels.end(),
                     [&](const std::string& a, const std::string& b) { return position(a) < position(b); });
    std::vector<GammaComparisonSummary> summaries;
    for (const std::string& label : labels) {
        const auto& group = groups[label];
        std::vector<double> d;
        GammaComparisonSummary summary{label, static_cast<int>(group.size())};
        double sum = 0;
        for (const auto& [difference, tolerance] : group) {
            d.push_back(difference);
            sum += difference;
            // The 0.01 margin absorbs small deviations: with a tolerance of 5, a difference of
            // 5.005 still counts as within it.
            if (difference < 0.01) ++summary.Identical;
            if (tolerance + 0.01 >= difference) ++summary.WithinTolerance;
        }
        std::sort(d.begin(), d.end());
        const std::size_t n = d.size();
        summary.MeanAbsoluteDifference = sum / static_cast<double>(n);
        // The median needs the sorted values: for 1, 2, 6 and 9 it is (2 + 6) / 2 = 4, while the
        // mean is 4.5.
        summary.MedianAbsoluteDifference = n % 2 == 1 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
        summary.MaxAbsoluteDifference = d.back();
        summaries.push_back(summary);
    }
    return summaries;
}

}  // namespace vc::core::gamma
