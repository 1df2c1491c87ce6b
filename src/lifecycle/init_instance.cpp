/*
 * Starts a driver instance on OP_INIT. It records the start value, sets a floor under the read
 * timeout, resets the stations, applies the instance's configuration file and its back-off option,
 * then starts the worker thread that waits for the host's shutdown.
 */
#include "lifecycle/init_instance.h"

#include <cstdint>

#include "context/context_access.h"
#include "lifecycle/build_stamp.h"
#include "lifecycle/burst_thread.h"
#include "lifecycle/config_file.h"
#include "platform/host_runtime.h"
#include "platform/kernel.h"
#include "plc/offline_backoff.h"
#include "plc/station_manager.h"
#include "zelmpi/results.h"

namespace zelmpi {
namespace {

constexpr int32_t kMinimumReadTimeout = 100;  // 10 ms units
constexpr uintptr_t kThreadStartFailed = static_cast<uintptr_t>(-1);

}  // namespace

// OP_INIT. A start value of 0 leaves the instance unstarted.
int InitInstance(DriverRequest* request) {
    DriverContext& context = ContextOf(request);
    const auto& settings = *static_cast<const InitSettings*>(request->params);
    err(kLogLevel, "RavUDE: Siemens S7 MPI driver, %s", kBuildStamp);

    context.portOpen = settings.startValue;
    if (settings.startValue == 0) return DRV_OK;
    // Worked example: a timeout of 50 becomes 100, that is one second in 10 ms units, while 250
    // stays 250.
    context.readTimeout =
        settings.readTimeout < kMinimumReadTimeout ? kMinimumReadTimeout : settings.readTimeout;
    ResetStations(context);
    const InstanceOptions options = ReadConfigFile(context, request->instance);
    // Only a nonzero interval asks for a record. False means every back-off record is taken, so
    // the instance runs without back-off.
    if (options.offlineRetryMs != 0 && !SetOfflineRetry(context, options.offlineRetryMs)) {
        err(kLogLevel, "RavUDE : OFFLINE_RETRY ignored, %d instances use it already !",
            kMaxBackoffInstances);
    }

    if (_beginthread(BurstThread, kBurstThreadStackSize, &context) == kThreadStartFailed) {
        err(kLogLevel, "RavUDE : Can Not open Burst thread !!!");
        return DRV_OFFLINE;
    }
    return DRV_OK;
}

}  // namespace zelmpi
