// zelhost plot: a record of poll drawn as a trend chart. Needs no module and no PLC.
#pragma once

#include "commands/command_line.h"

namespace zelhost {

int RunPlot(const Options& options);

}  // namespace zelhost
