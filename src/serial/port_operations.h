// The handlers of the COM port services.
#pragma once

#include "zelmpi/driver_request.h"

namespace zelmpi {

int ClosePortOperation(DriverRequest* request);      // OP_PORT_CLOSE
int OpenPortOperation(DriverRequest* request);       // OP_PORT_OPEN
int ConfigurePortOperation(DriverRequest* request);  // OP_PORT_CONFIG

}  // namespace zelmpi
