// The handler that starts a driver instance.
#pragma once

#include "zelmpi/driver_request.h"

namespace zelmpi {

int InitInstance(DriverRequest* request);  // OP_INIT

}  // namespace zelmpi
