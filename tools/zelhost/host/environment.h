// Setting a variable of zelhost's own environment, which the libraries it loads read too.
#pragma once

#include <string>

namespace zelhost {

bool SetEnvironmentValue(const char* name, const std::string& value);

}  // namespace zelhost
