// SPDX-License-Identifier: MIT
// Setting and removing environment variables in tests, on POSIX and on
// Windows (whose C runtime has _putenv_s, where an empty value removes the
// variable).
#pragma once

#include <cstdlib>

namespace nrflash::test {

inline void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace nrflash::test
