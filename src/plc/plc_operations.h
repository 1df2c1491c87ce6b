// The handlers of the PLC reads and writes.
#pragma once

#include "zelmpi/driver_request.h"

namespace zelmpi {

int ReadOne(DriverRequest* request);     // OP_READ_ONE
int ReadBlock(DriverRequest* request);   // OP_READ_BLOCK
int WriteOne(DriverRequest* request);    // OP_WRITE_ONE
int WriteBlock(DriverRequest* request);  // OP_WRITE_BLOCK

}  // namespace zelmpi
