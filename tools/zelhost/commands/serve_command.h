// zelhost serve: the plant's PLCs as soft PLCs over ISO-on-TCP (S7comm), for the Ethernet PLC
// library and any other S7 client.
#pragma once

#include "commands/command_line.h"

namespace zelhost {

// Serves until Ctrl-C or SIGTERM. The station map of the served PLCs goes to standard output
// (and to --write-map FILE), what zelhost does to standard error.
int RunServe(const Options& options);

}  // namespace zelhost
