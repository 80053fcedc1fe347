// SPDX-License-Identifier: MIT
// `--simulate`: the simulated programmer in this process, found like a USB
// programmer. Each search hands the programmer one end of a fresh socket
// pair and the tool the other, so reports take the same path as with
// `--programmer-socket`, reader thread included.
#pragma once

#include <memory>
#include <string>

#include "programmer/HidLink.h"
#include "sim/ProgrammerServer.h"

namespace nrflash::sim {

class SimulatedProgrammer : public ProgrammerBackend {
 public:
  // False (with `error`) when the programmer's thread could not start.
  bool Start(ProgrammerSimOptions options, std::string* error = nullptr);
  OpenedProgrammer FindProgrammer() override;
  // Null until started.
  ProgrammerServer* Server() const { return server_.get(); }

 private:
  std::unique_ptr<ProgrammerServer> server_;
};

}  // namespace nrflash::sim
