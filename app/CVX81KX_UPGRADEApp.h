// SPDX-License-Identifier: MIT
#pragma once

namespace nrflash {

// The application: one window; when it closes, the program ends. Its
// command line is in CommandLine.h.
class CVX81KX_UPGRADEApp {
 public:
  int Run(int argc, char** argv);
};

}  // namespace nrflash
