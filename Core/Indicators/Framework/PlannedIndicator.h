#pragma once
// A catalogue entry whose computations are not built yet: it has its key, title, flags and real
// settings record, so that stored sets keep its instances and their settings, and both of its
// computations return the empty overlay.

#include <string_view>

#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

struct PlannedTraits {
    std::string_view Key;
    std::string_view Title;
    bool AllowsSeveral = true;
    bool HasLivePart = false;
    indicators::LiveRefresh LiveRefresh = LiveRefresh::EveryPublish;
};

template <SettingsRecord TSettings>
class PlannedIndicator final : public TypedIndicator<TSettings> {
public:
    explicit PlannedIndicator(PlannedTraits traits) : traits_(traits) {}

    std::string_view Key() const override { return traits_.Key; }
    std::string_view Title() const override { return traits_.Title; }
    bool AllowsSeveral() const override { return traits_.AllowsSeveral; }
    bool HasLivePart() const override { return traits_.HasLivePart; }
    indicators::LiveRefresh LiveRefresh() const override { return traits_.LiveRefresh; }

private:
    PlannedTraits traits_;
};

}  // namespace vc::core::indicators
