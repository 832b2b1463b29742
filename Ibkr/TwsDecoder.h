#pragma once
// Turns one message from the gateway into the handler's callback, by its id and the server
// version. Ids this client does not read are skipped whole. A message that does not read raises a
// TwsReadError naming the message; the handler has then seen nothing of it.

#include <string_view>

#include "Ibkr/ITwsHandler.h"

namespace vc::ibkr {

class TwsDecoder {
public:
    static void Dispatch(std::string_view message, int serverVersion, ITwsHandler& handler);
};

}  // namespace vc::ibkr
