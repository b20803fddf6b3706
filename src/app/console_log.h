// Prints the log to standard error as "[Type] message", with the stack line for
// errors, assertions and exceptions.
#pragma once

#include "engine/core/log.h"

namespace app {

// Subscribes the console printer (on the logging thread, so nothing is lost at exit)
// and returns its subscription.
engine::SubscriptionId InstallConsoleLog(bool verbose);

}  // namespace app
