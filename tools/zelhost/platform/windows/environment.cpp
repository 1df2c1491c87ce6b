#include <cstdlib>

#include "host/environment.h"

namespace zelhost {

// The C runtime's copy, which the PLC library's getenv reads (both use msvcrt.dll).
bool SetEnvironmentValue(const char* name, const std::string& value) {
    return _putenv_s(name, value.c_str()) == 0;
}

}  // namespace zelhost
