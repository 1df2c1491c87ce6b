// Ctrl-C and SIGTERM ask zelhost to stop: the command ends its work and the instance is shut
// down as the host does it, with the worker thread waited for. A second Ctrl-C ends zelhost at
// once, unless it came with the first: a signal sent to a whole process group (as `timeout`
// does) reaches zelhost twice within moments.
#pragma once

namespace zelhost {

// Installs the handlers; call once before the instance starts.
void WatchStopSignals();
bool StopRequested();
// "Ctrl-C" or "SIGTERM": what asked to stop (only when StopRequested).
const char* StopSignalName();

}  // namespace zelhost
