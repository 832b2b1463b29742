#pragma once

namespace vc::core::market {

// The read view of a bar for code that needs only its time and prices.
class IPriceBar {
public:
    virtual ~IPriceBar() = default;

    virtual double OpenTime() const noexcept = 0;  // epoch seconds
    virtual double High() const noexcept = 0;
    virtual double Low() const noexcept = 0;
    virtual double Close() const noexcept = 0;

protected:
    IPriceBar() = default;
    IPriceBar(const IPriceBar&) = default;
    IPriceBar& operator=(const IPriceBar&) = default;
};

}  // namespace vc::core::market
