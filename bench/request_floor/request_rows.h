// The requests measured: every kind as a full block and as one element, strings and bits,
// and the parse of typical addresses; each registered for the module, for its floor and,
// when given, for a baseline module.
#pragma once

#include <vector>

#include "floor_summary.h"
#include "loaded_module.h"

namespace floorbench {

// Registers the benchmarks; the baseline may be nullptr. Returns the summary's rows in order.
std::vector<SummaryRow> RegisterRequestRows(LoadedModule& module, LoadedModule* baseline);

// The link lock that every read and write takes and releases once (twice for a bit write),
// uncontended, on a row of its own: its cost is part of each request's fixed cost above.
SummaryRow RegisterLinkLockRow();

}  // namespace floorbench
