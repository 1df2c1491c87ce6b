// Where the soft PLC listens unless told otherwise; zelhost's serve command and its usage text
// take the same values.
#pragma once

namespace softplc {

inline constexpr const char* kDefaultServeAddress = "127.0.0.1";
// PLC n listens on this + n.
inline constexpr int kDefaultBasePort = 10200;

}  // namespace softplc
