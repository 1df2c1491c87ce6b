// The PLC library keeps one link per process: one loaded station list and one selected
// station, whichever instance or host thread calls it. Requests that reach the library hold
// this lock from their station check through their last library call and outcome, and the
// worker thread holds it to unload the link at shutdown, so that no call lands on a station
// another request has just selected.
//
// Plain lock and unlock calls, no guard object: nothing on these paths throws, and a guard's
// unwinding clean-up would link the C++ exception runtime, and with it the POSIX thread layer
// and its imports, into the Windows module.
#pragma once

#include "zelmpi/driver_request.h"

namespace zelmpi {

void LockLink();
void UnlockLink();

// Runs transfer on request with the link held; returns its result.
inline int HoldingLink(int (*transfer)(DriverRequest*), DriverRequest* request) {
    LockLink();
    const int result = transfer(request);
    UnlockLink();
    return result;
}

}  // namespace zelmpi
