// SPDX-License-Identifier: MIT
#pragma once

namespace nrflash {

// The tool's three work modes, numbered as the window's mode commands are.
enum class WorkMode { Isp = 0, Programmer = 1, TouchDebug = 2 };

}  // namespace nrflash
