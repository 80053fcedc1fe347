// SPDX-License-Identifier: MIT
#include "controls/ClipboardAccess.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace nrflash {

// The system clipboard forwards both calls to Qt's session clipboard and keeps no state, so reads
// reflect its current contents.
const QMimeData* SystemClipboard::MimeData() const { return QGuiApplication::clipboard()->mimeData(); }

void SystemClipboard::SetMimeData(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

}  // namespace nrflash
