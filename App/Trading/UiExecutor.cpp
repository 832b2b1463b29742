/*
 * Supplies one process-wide context, built on first use, for all executors.
 */
#include "App/Trading/UiExecutor.h"

namespace vc::app::trading {

boost::asio::execution_context& UiExecutor::Context() {
    static boost::asio::execution_context context;
    return context;
}

}  // namespace vc::app::trading
