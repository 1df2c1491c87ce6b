// Kept for code outside the module's sources that still includes the context access from
// here: it now lives in context/, ResetStations beside the station manager.
#pragma once

#include "context/context_access.h"
#include "plc/station_manager.h"
