#include "engine/core/json_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string Nested(int levels, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += inner;
  for (int i = levels - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
  return text;
}

// `inner` as a JSON string (it holds no quote or backslash of its own).
std::string Quoted(const std::string& inner) {
  std::string text = "\"";
  text += inner;
  text += '"';
  return text;
}

std::string Refusal(const std::string& text) {
  try {
    engine::ParseJson(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Guards against the depth limit counting brackets inside strings, refusing the
// deepest legal text, or letting one level more through.
TEST(JsonText, RefusesOnlyTextsNestedPastTheLimit) {
  const std::string deep = "JSON nested deeper than 256 levels";
  const std::string brackets(1000, '[');
  const std::string closedInString = Nested(200, "[1,2,\"]]]]\"]");
  struct Case {
    std::string text;
    std::string refusal;
  };
  const Case cases[] = {
      {Nested(256), ""},
      {Nested(257), deep},
      {Nested(256, Quoted(brackets)), ""},
      {Nested(200, Quoted("\\\"" + brackets + "\\\\")), ""},  // an escaped quote and backslash inside
      {closedInString + Nested(100), "invalid JSON at byte " + std::to_string(closedInString.size() + 1)},
      {Nested(2, Nested(255)), deep},
      {"{\"a\":1,}", "invalid JSON at byte 8"},
      {"[1e999]", "invalid JSON: a number is out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.text), c.refusal) << c.text.substr(0, 40);
  EXPECT_EQ(engine::ParseJson(Nested(3, "\"x\"")).dump(), R"([{"k":["x"]}])");
}

}  // namespace
