// SPDX-License-Identifier: MIT
// Reads a --json stream with nlohmann::json: one object per line, each with
// an "event". A line that is not such an object fails the calling test.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace nrflash::test {

using Event = nlohmann::json;

inline std::vector<Event> EventLines(const std::string& text) {
  std::vector<Event> events;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Event e = Event::parse(line, nullptr, false);
    const bool ok = e.is_object() && e.contains("event") && e["event"].is_string();
    EXPECT_TRUE(ok) << "not an event object: " << line;
    if (ok) events.push_back(std::move(e));
  }
  return events;
}

// The events of one kind, in order.
inline std::vector<Event> EventsOf(const std::vector<Event>& events, const std::string& kind) {
  std::vector<Event> out;
  for (const Event& e : events)
    if (e["event"] == kind) out.push_back(e);
  return out;
}

}  // namespace nrflash::test
