// SPDX-License-Identifier: MIT
#pragma once
// The simulated peers (`--simulate` of program, verify, station, touch and
// programmer) run on pseudo-terminals and Unix sockets: Linux only. On
// Windows the options stay, so a command line reads the same everywhere,
// and a run that asks for them ends with a usage error saying why.

namespace nrflash::cli {

#ifdef _WIN32
inline constexpr bool kSimulationAvailable = false;
#else
inline constexpr bool kSimulationAvailable = true;
#endif

inline constexpr const char* kSimulationNeedsLinux =
    "--simulate needs Linux: the simulated peers run on pseudo-terminals, which Windows does not have";

}  // namespace nrflash::cli
