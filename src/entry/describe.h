// OP_DESCRIBE: what the host shows about the driver before any instance exists.
#pragma once

#include "zelmpi/driver_request.h"

namespace zelmpi {

int Describe(DriverRequest* request);

}  // namespace zelmpi
