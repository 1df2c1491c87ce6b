// A PLC library call's return code as the failure lines print it (%X).
#pragma once

namespace zelmpi {

inline unsigned int Hex(int libraryCode) {
    return static_cast<unsigned int>(libraryCode);
}

}  // namespace zelmpi
