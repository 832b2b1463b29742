// JSON settings layer: a 33-field settings record written to text and read back by its field
// table, and the number and string forms of the writer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "Core/Common/JsonSerializer.h"
#include "Core/Common/JsonWriter.h"
#include "Core/History/TickJson.h"
#include "Core/Settings/Preferences.h"

using vc::core::common::JsonSerializer;
using vc::core::common::JsonWriter;
using vc::core::settings::Preferences;

namespace {

// Times settings text in both directions, the writer's number and string forms, and the parsing of
// a tick page. The write and read benchmarks start from the same record, defaults with three
// fields replaced, one of them holding a non-ASCII letter. Input text is built before the timed
// loop, so reading is not charged for writing. The benchmarks share no mutable state and can run
// in any order.
Preferences Sample() {
    Preferences p;
    p.NtfyTopic = "señales-ES";
    p.QuickTimeframes = "M1,M5,H1";
    p.NumbersMinZoom = 0.75;
    return p;
}

void BM_WriteRecord(benchmark::State& state) {
    const Preferences p = Sample();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = JsonSerializer::ToText(p);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteRecord);

void BM_ReadRecord(benchmark::State& state) {
    const std::string text = JsonSerializer::ToText(Sample());
    for (auto _ : state) {
        const auto tree = vc::core::common::JsonDocument::Parse(text);
        // Parsing is timed together with the field reading, since the tree is rebuilt on each
        // pass.
        Preferences p = JsonSerializer::ReadRecordLenient(tree, Preferences{});
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadRecord);

void BM_NumberText(benchmark::State& state) {
    double v = 5012.25;
    for (auto _ : state) {
        std::string s = JsonWriter::NumberText(v);
        benchmark::DoNotOptimize(s);
        // Changes the number on each pass; quarter steps are exact in binary, so 5012.25 goes to
        // 5012.5 and 5012.75 without rounding drift.
        v += 0.25;
    }
}
BENCHMARK(BM_NumberText);

void BM_EscapedString(benchmark::State& state) {
    const std::string text = "Posición cerrada por objetivo (TP) <ES> & 'MES'";
    for (auto _ : state) {
        // The call appends, so a string kept across passes would grow; a fresh one makes its
        // allocation part of the cost.
        std::string out;
        JsonWriter::AppendEscaped(out, text);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EscapedString);

}  // namespace

// The tick server's answer: 20,000 rows of five numbers, as a page of the tick backfill.
void BM_TickJsonParse(benchmark::State& state) {
    std::string body = "[";
    const double start = 1'700'000'000.0;
    for (int i = 0; i < 20000; ++i) {
        // The separator goes before each row but the first, so the array has no trailing comma.
        if (i) body += ",\n";
        // Row 18, for example, is 2.466 s after the start with 5000.5, 1, 5000.25 and 5000.75.
        body += "[" + JsonWriter::NumberText(start + i * 0.137) + "," + JsonWriter::NumberText(5000.25 + (i % 17) * 0.25) +
                "," + std::to_string(1 + i % 9) + "," + JsonWriter::NumberText(5000.0 + (i % 17) * 0.25) + "," +
                JsonWriter::NumberText(5000.5 + (i % 17) * 0.25) + "]";
    }
    body += "]";
    std::int64_t rows = 0;
    for (auto _ : state) {
        // The last row lies about 2,740 s after the start, well inside the 86,400 s window.
        auto read = vc::core::history::TickJson::Read(body, start, start + 86400);
        rows += static_cast<std::int64_t>(read.Ticks.size());
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(rows);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_TickJsonParse);
