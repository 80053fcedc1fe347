// SPDX-License-Identifier: MIT
#include "controls/LogViewLinks.h"

#include <QRegularExpression>

namespace nrflash {

QList<LinkSpan> FindLinks(const QString& line) {
  QList<LinkSpan> links;
  // Most log lines hold no link; skip the expression for them.
  if (!line.contains(u':') && !line.contains(QLatin1String("www."), Qt::CaseInsensitive)) return links;

  // A link may follow a Chinese character directly ("访问http://..."); only an
  // ASCII letter or digit in front keeps a word from being one ("profile:").
  static const QRegularExpression kLink(
      QStringLiteral(R"((?<![A-Za-z0-9_])(?:(?:https?|ftp)://|file:|www\.)[^\s<>"，。；：！？、（）【】《》“”‘’]+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  static const QString kTrailing = QStringLiteral(".,;:!?)]}'");
  static const QRegularExpression kBareScheme(QStringLiteral(R"(^(?:(?:https?|ftp)://|file:|www\.)$)"),
                                              QRegularExpression::CaseInsensitiveOption);

  for (auto it = kLink.globalMatch(line); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    qsizetype length = match.capturedLength();
    while (length > 0 && kTrailing.contains(line.at(match.capturedStart() + length - 1))) --length;
    const QString text = line.mid(match.capturedStart(), length);
    if (length == 0 || kBareScheme.match(text).hasMatch()) continue;
    links.append(LinkSpan{match.capturedStart(), length});
  }
  return links;
}

}  // namespace nrflash
