#pragma once

namespace nrflash {

// The application: one window; when it closes, the program ends. The only
// option is --simulate, which puts a simulated chip and downloader box in
// the port lists.
class CVX81KX_UPGRADEApp {
 public:
  int Run(int argc, char** argv);
};

}  // namespace nrflash
