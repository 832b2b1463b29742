#pragma once
// A gamma-levels service's two events, handed to the UI thread of a receiver while it lives. The
// service raises them on a worker thread; once this object is destroyed, an event still in
// flight is dropped, and one already posted dies with the receiver.

#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "Core/Gamma/GammaLevelsService.h"

class QObject;

namespace vc::app::gamma {

class ServiceEventsOnUi {
public:
    ServiceEventsOnUi(core::gamma::GammaLevelsService& service, QObject* receiver,
                      std::function<void(core::gamma::GammaLevelsService::SnapshotPtr)> onSnapshot,
                      std::function<void(const std::string&)> onFailed);
    ~ServiceEventsOnUi();
    ServiceEventsOnUi(const ServiceEventsOnUi&) = delete;
    ServiceEventsOnUi& operator=(const ServiceEventsOnUi&) = delete;

private:
    struct Target;
    std::shared_ptr<Target> target_;
    boost::signals2::scoped_connection ready_;
    boost::signals2::scoped_connection failed_;
};

}  // namespace vc::app::gamma
