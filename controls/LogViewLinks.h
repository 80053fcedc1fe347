// SPDX-License-Identifier: MIT
// Where links sit in a log line: "http://", "https://", "ftp://", "file:"
// and "www." up to the next blank, quote, angle bracket or full-width
// punctuation mark, without trailing sentence punctuation ("见 www.x.org。"
// links "www.x.org").
#pragma once

#include <QList>
#include <QString>

namespace nrflash {

struct LinkSpan {
  qsizetype start = 0;   // in UTF-16 units of the line
  qsizetype length = 0;
  friend bool operator==(const LinkSpan&, const LinkSpan&) = default;
};

QList<LinkSpan> FindLinks(const QString& line);

}  // namespace nrflash
