#include "plc/station_manager.h"

#include "context/context_access.h"
#include "platform/host_runtime.h"
#include "platform/kernel.h"
#include "plc/library_code.h"
#include "plc/offline_backoff.h"
#include "plc/shared_link.h"
#include "plc/transfer.h"
#include "zelmpi/results.h"

namespace zelmpi {

namespace {

// The library needs time to reach the stations of a freshly loaded link.
constexpr unsigned int kConnectWaitMs = 1000;

// activePlc 0 means that no station is selected. PLC number 0 is a real station, but the
// context has no room to say that it is the selected one, so a request for PLC 0 never
// counts as already selected: it selects its station again, which costs one select call and
// no load or wait.
constexpr uint8_t kNoActivePlc = 0;

int PlcOf(const DriverRequest* request) {
    return TransferOf(request).tag.plc;
}

// Entries in use; a count beyond the list's room (a block the host never reset) is capped,
// so that nothing is read or written past the list.
int StationsInUse(const DriverContext& context) {
    return context.plcCount < kMaxStations ? context.plcCount : kMaxStations;
}

int FindStation(const DriverContext& context, int plc) {
    const int inUse = StationsInUse(context);
    for (int position = 0; position < inUse; ++position) {
        if (context.PlcTable[position].plc == plc) return position;
    }
    return -1;
}

// SlotTable covers PLC numbers 0 to 98; PLC 99 (and anything else) gets the default slot.
uint8_t SlotOf(const DriverContext& context, int plc) {
    return plc >= 0 && plc < kSlotTableEntries ? context.SlotTable[plc] : kDefaultSlot;
}

// An attempt to reach the station has failed: it is offline from now, and the back-off (when the
// instance has one) counts its interval from here.
uint8_t MarkOffline(DriverContext& context, int plc, int position) {
    context.PlcTable[position].status = DRV_OFFLINE;
    NoteOfflineAttempt(context, plc);
    return DRV_OFFLINE;
}

uint8_t ShutDownRequest(DriverContext& context) {
    err(kLogLevel, "RavUDE : Call to Unload_tool");
    const int result = UnloadLink();
    context.activePlc = kNoActivePlc;
    err(kLogLevel, "RavUDE : Unload_tool success (%d) !!!", result);
    return DRV_OFFLINE;
}

// A station that answered before (status 0 or 1) is selected at once, at its place in the
// loaded list (listPosition, 1-based); position is its PlcTable entry.
uint8_t SelectKnownStation(DriverContext& context, int plc, int position, int listPosition) {
    const int result = SelectOnLink(context, listPosition);
    if (result == 0) {
        context.activePlc = static_cast<uint8_t>(plc);
        return DRV_OK;
    }
    err(kLogLevel, "RavUDE : Can not connect - to PLC %d (rc=%X)", plc, Hex(result));
    context.activePlc = kNoActivePlc;
    return MarkOffline(context, plc, position);
}

// After a fresh load of the link: wait for it, then select the station.
uint8_t ConnectStation(DriverContext& context, int plc, int position, bool announceFailure) {
    Sleep(kConnectWaitMs);
    const int result = SelectOnLink(context, position + 1);
    if (result == 0) {
        context.activePlc = static_cast<uint8_t>(plc);
        err(kLogLevel, "RavUDE : Connect to PLC %d Success !", plc);
        context.PlcTable[position].status = DRV_OK;
        return DRV_OK;
    }
    // A station already marked offline fails quietly on every retry; its first failure spoke.
    if (announceFailure) {
        err(kLogLevel, "RavUDE : Can not connect to PLC %d (rc=%X)", plc, Hex(result));
    }
    context.activePlc = kNoActivePlc;
    return MarkOffline(context, plc, position);
}

// The link holds another instance's list or selection: a station that answered before is
// reached without a load when the library has it selected, or has it in its list with the
// slot this instance gives it; otherwise this instance's own list is loaded again.
uint8_t ReachStationOnSharedLink(DriverRequest* request, int plc, int position) {
    DriverContext& context = ContextOf(request);
    const uint8_t slot = SlotOf(context, plc);
    if (LinkSelects(plc, slot)) {
        context.activePlc = static_cast<uint8_t>(plc);
        return DRV_OK;
    }
    const int listPosition = LinkPositionOf(plc, slot);
    if (listPosition > 0) return SelectKnownStation(context, plc, position, listPosition);
    ReloadStations(request);
    return ConnectStation(context, plc, position, true);
}

}  // namespace

int ReloadStations(DriverRequest* request) {
    DriverContext& context = ContextOf(request);
    UnloadLink();
    context.activePlc = kNoActivePlc;  // the library forgets its selection with the link

    StationList list{};
    const int inUse = StationsInUse(context);
    for (int position = 0; position < inUse; ++position) {
        const uint8_t plc = context.PlcTable[position].plc;
        list[position] = StationEntry{plc, 0, SlotOf(context, plc), 0};
    }
    const int result = LoadLink(context, inUse, list);
    if (result != 0) {
        const int lastPlc = inUse > 0 ? list[inUse - 1].plc : 0;
        err(kLogLevel, "RavUDE: load_tool failed(%X), Plc#%d, %d plc's in", Hex(result), lastPlc,
            inUse);
    }
    return result;
}

uint8_t EnsureStation(DriverRequest* request) {
    DriverContext& context = ContextOf(request);
    if (IsShutDown(context)) return ShutDownRequest(context);

    const int plc = PlcOf(request);
    // Another instance may have loaded or selected since this one did: then the context's
    // own memory of the selection and of the list's positions no longer holds.
    const bool ownLink = LinkFollows(context);
    if (ownLink && plc != kNoActivePlc && context.activePlc == plc) return DRV_OK;

    int position = FindStation(context, plc);
    if (position >= 0 && context.PlcTable[position].status == DRV_OFFLINE &&
        HoldsOffline(context, plc)) {
        return DRV_OFFLINE;  // tried a moment ago: the next attempt waits for the interval
    }
    if (position >= 0 && context.PlcTable[position].status != DRV_OFFLINE) {
        if (!ownLink) return ReachStationOnSharedLink(request, plc, position);
        return SelectKnownStation(context, plc, position, position + 1);
    }

    const bool newToTable = position < 0;
    if (newToTable) {
        if (StationsInUse(context) >= kMaxStations) {
            err(kLogLevel, "RavUDE : Can not connect to PLC %d, station list full (%d plc's in)",
                plc, kMaxStations);
            return DRV_OFFLINE;
        }
        position = context.plcCount;
        context.PlcTable[position] = PlcEntry{static_cast<uint8_t>(plc), DRV_OFFLINE};
        ++context.plcCount;
        if (ReloadStations(request) != 0) return MarkOffline(context, plc, position);
    }
    // A new PLC thus loads the link twice in a row, a known PLC marked offline once.
    ReloadStations(request);
    return ConnectStation(context, plc, position, newToTable);
}

void RecordOutcome(DriverRequest* request, uint8_t result) {
    DriverContext& context = ContextOf(request);
    const int position = FindStation(context, PlcOf(request));
    if (position < 0) return;
    context.PlcTable[position].status = result;
    if (result != DRV_OK) context.activePlc = kNoActivePlc;
    if (result == DRV_OFFLINE) NoteOfflineAttempt(context, context.PlcTable[position].plc);
}

}  // namespace zelmpi
