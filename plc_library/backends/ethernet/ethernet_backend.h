// The Ethernet backend's account for host programs: why the last call failed, where the
// library can say more than its code (a refused map, a PLC not in it, a failed connect).
#pragma once

namespace s7ethernet {

// Copies at most size - 1 characters and a terminating zero; returns the whole text's length.
int LastError(char* text, int size);

}  // namespace s7ethernet
