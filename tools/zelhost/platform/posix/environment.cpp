/*
 * Sets an environment variable on POSIX, replacing any value it already has.
 */
#include <cstdlib>

#include "host/environment.h"

namespace zelhost {

bool SetEnvironmentValue(const char* name, const std::string& value) {
    return setenv(name, value.c_str(), 1) == 0;
}

}  // namespace zelhost
