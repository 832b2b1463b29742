#pragma once
// Makes the transport of each login attempt of a plant: a new, unconnected one every time.

#include <functional>
#include <memory>

#include "Rithmic/IRithmicTransport.h"

namespace vc::rithmic {

class IRithmicTransportFactory {
public:
    virtual ~IRithmicTransportFactory() = default;
    virtual std::shared_ptr<IRithmicTransport> Create() = 0;
};

// The factory of a plant by its infrastructure type (1 ticker, 2 order, 3 history, 4 PnL); none
// means the plant's default WebSocket transport.
using RithmicTransportChooser = std::function<std::shared_ptr<IRithmicTransportFactory>(int infraType)>;

}  // namespace vc::rithmic
