// SPDX-License-Identifier: MIT
// Reads a --json stream: one JSON object per line. A line that is not an
// object fails the calling test.
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <sstream>
#include <string>
#include <vector>

namespace nrflash::test {

inline std::vector<QJsonObject> JsonLines(const std::string& text) {
  std::vector<QJsonObject> objects;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_TRUE(error.error == QJsonParseError::NoError && doc.isObject()) << "not a JSON object: " << line;
    EXPECT_TRUE(doc.object().contains("event")) << "no event: " << line;
    objects.push_back(doc.object());
  }
  return objects;
}

}  // namespace nrflash::test
