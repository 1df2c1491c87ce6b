// What the PLC library holds, as far as the module knows. The library has one link per
// process, whatever the number of instances: one loaded station list and one selected station.
// Every call that loads, unloads or selects goes through here with the link held (link_lock.h),
// so the record stays true whichever instance made the call.
#pragma once

#include <cstdint>

#include "plc/station_manager.h"
#include "zelmpi/driver_context.h"

namespace zelmpi {

// unload_tool: the library forgets its list and its selection. Returns the library's result.
int UnloadLink();

// load_tool with the first count entries of list, for the instance of loader. Returns the
// library's result.
int LoadLink(const DriverContext& loader, int count, const StationList& list);

// select_station at the 1-based position of the loaded list. Returns the library's result.
int SelectOnLink(const DriverContext& selector, int position);

// True while the context's own bookkeeping (activePlc, the positions of its PlcTable) describes
// the link: its instance loaded the list and no other instance has selected or unloaded since.
bool LinkFollows(const DriverContext& context);

// A blank station part claims nothing about the link, so it describes the link whatever the
// link holds: the instance's own bookkeeping decides until another instance changes the link.
void FollowLinkFromBlank(const DriverContext& context);

// True when the library's selected station is plc with this CPU slot.
bool LinkSelects(int plc, uint8_t slot);

// The 1-based position of plc with this CPU slot in the loaded list; 0 when it is not there.
int LinkPositionOf(int plc, uint8_t slot);

}  // namespace zelmpi
