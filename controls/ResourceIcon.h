// SPDX-License-Identifier: MIT
// The tool's icons by resource number: 128 the application, 138 browse,
// 139 read, 140 verify, 141 program, 142 erase, 143 write model, 144 cancel,
// 175 the programmer device. Scalable (SVG), so any size reads well.
#pragma once

#include <QIcon>

namespace nrflash {

// The icon of resource `id`; a null icon for a number the tool has no icon
// for. Loads the icon resources on first use.
QIcon ResourceIcon(int id);

}  // namespace nrflash
