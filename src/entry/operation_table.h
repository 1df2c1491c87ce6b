// One handler per operation code. Each takes the host's request and returns a DriverResult;
// the feature folders declare their own handlers, the table here picks one by code.
#pragma once

#include <cstdint>

#include "zelmpi/driver_request.h"

namespace zelmpi {

using OperationHandler = int (*)(DriverRequest* request);

// The handler for an operation code, or nullptr where the table has none.
OperationHandler FindHandler(int32_t operation);

}  // namespace zelmpi
