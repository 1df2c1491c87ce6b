// The handlers of the tag address operations.
#pragma once

#include "zelmpi/driver_request.h"

namespace zelmpi {

int ParseAddress(DriverRequest* request);    // OP_PARSE
int CheckBlockSize(DriverRequest* request);  // OP_CHECK_SIZE

}  // namespace zelmpi
