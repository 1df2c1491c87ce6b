#include "plc/shared_link.h"

#include "platform/plc_library.h"

namespace zelmpi {
namespace {

// Accessed with the link held only.
struct LinkRecord {
    const DriverContext* followedBy = nullptr;  // whose bookkeeping describes the link
    int count = 0;                              // stations in the loaded list; 0: not loaded
    StationEntry stations[kMaxStations]{};
    int selected = 0;  // 1-based position of the selected station; 0: none
};

LinkRecord link;

bool IsLoadedStation(int position, int plc, uint8_t slot) {
    if (position < 1 || position > link.count) return false;
    const StationEntry& station = link.stations[position - 1];
    return station.plc == plc && station.slot == slot;
}

}  // namespace

int UnloadLink() {
    const int result = unload_tool();
    link.followedBy = nullptr;
    link.count = 0;
    link.selected = 0;
    return result;
}

int LoadLink(const DriverContext& loader, int count, const StationList& list) {
    const int result = load_tool(static_cast<unsigned char>(count), 0, list);
    // A failed load leaves nothing loaded, and the loader's next select fails as it would
    // alone: its bookkeeping still describes the link.
    link.followedBy = &loader;
    link.count = result == 0 ? count : 0;
    for (int position = 0; position < link.count; ++position) {
        link.stations[position] = list[position];
    }
    link.selected = 0;
    return result;
}

int SelectOnLink(const DriverContext& selector, int position) {
    const int result = select_station(position);
    // The selection an instance last made is no longer the library's.
    if (link.followedBy != &selector) link.followedBy = nullptr;
    link.selected = result == 0 ? position : 0;
    return result;
}

bool LinkFollows(const DriverContext& context) {
    return link.followedBy == &context;
}

void FollowLinkFromBlank(const DriverContext& context) {
    link.followedBy = &context;
}

bool LinkSelects(int plc, uint8_t slot) {
    return IsLoadedStation(link.selected, plc, slot);
}

int LinkPositionOf(int plc, uint8_t slot) {
    for (int position = 1; position <= link.count; ++position) {
        if (IsLoadedStation(position, plc, slot)) return position;
    }
    return 0;
}

}  // namespace zelmpi
