#pragma once
// A fixed run of 40 one-minute candles for the known-value tables of the price indicators: a rise,
// a fall and a second rise, with wicks of varied length. The expected values in the tests were
// worked out from these prices separately.

#include <vector>

#include "Core/Market/FootprintCandle.h"

namespace vc::test {

struct Ohlc {
    double Open;
    double High;
    double Low;
    double Close;
};

// Candles opening at 0, 60, 120, … seconds, tick size 0.25.
inline std::vector<core::market::FootprintCandle> CandlesOf(const std::vector<Ohlc>& prices, double firstOpen = 0,
                                                            double seconds = 60) {
    std::vector<core::market::FootprintCandle> candles;
    for (std::size_t i = 0; i < prices.size(); ++i) {
        const Ohlc& p = prices[i];
        candles.emplace_back(firstOpen + seconds * static_cast<double>(i), p.Open, p.High, p.Low, p.Close, 0.25);
    }
    return candles;
}

inline const std::vector<Ohlc>& FortyPrices() {
    static const std::vector<Ohlc> prices = {
        {99.75, 100.25, 99.0, 100.0},    {100.0, 101.0, 99.5, 100.5},     {100.5, 101.5, 100.25, 101.25},
        {101.25, 102.0, 99.75, 100.75},  {100.75, 102.0, 100.25, 101.5},  {101.5, 102.5, 101.25, 102.25},
        {102.25, 103.25, 101.5, 102.0},  {102.0, 103.5, 101.75, 103.0},   {103.0, 104.0, 102.5, 103.75},
        {103.75, 104.25, 103.0, 103.25}, {103.25, 104.75, 102.5, 104.5},  {104.5, 105.5, 104.0, 105.0},
        {105.0, 105.25, 104.0, 104.25},  {104.25, 105.0, 102.5, 103.5},   {103.5, 104.0, 102.25, 102.75},
        {102.75, 103.5, 102.5, 103.25},  {103.25, 104.25, 101.5, 102.0},  {102.0, 102.5, 101.0, 101.25},
        {101.25, 102.0, 100.75, 101.75}, {101.75, 102.25, 100.25, 100.5}, {100.5, 100.75, 99.0, 99.75},
        {99.75, 100.75, 99.25, 100.25},  {100.25, 100.5, 98.75, 99.0},    {99.0, 99.75, 97.5, 98.5},
        {98.5, 99.75, 98.0, 99.25},      {99.25, 100.25, 99.0, 100.0},    {100.0, 101.75, 99.5, 100.75},
        {100.75, 101.25, 100.0, 100.25}, {100.25, 101.75, 99.75, 101.5},  {101.5, 102.75, 101.25, 102.25},
        {102.25, 103.0, 101.5, 102.75},  {102.75, 103.25, 102.0, 102.5},  {102.5, 103.75, 102.25, 103.5},
        {103.5, 105.0, 102.5, 104.25},   {104.25, 104.75, 103.25, 103.75}, {103.75, 104.75, 103.5, 104.5},
        {104.5, 106.25, 104.0, 105.25},  {105.25, 105.75, 104.5, 104.75}, {104.75, 105.0, 103.0, 103.5},
        {103.5, 104.5, 103.25, 104.0},
    };
    return prices;
}

// The 40 candles, the last one taken as the forming candle where an input is built over them.
inline std::vector<core::market::FootprintCandle> FortyCandles() { return CandlesOf(FortyPrices()); }

// Their closes.
inline std::vector<double> FortyCloses() {
    std::vector<double> closes;
    for (const Ohlc& p : FortyPrices()) closes.push_back(p.Close);
    return closes;
}

}  // namespace vc::test
