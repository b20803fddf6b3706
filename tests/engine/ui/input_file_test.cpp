/*
 * Checks the parser that turns JSON lines into input events, without playing them. The texts are
 * string literals, and the one path handed to the file reader does not exist and must throw. One
 * test turns errors into strings and searches them; the other compares the parsed events field by
 * field.
 */
#include "engine/ui/input_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/input.h"

namespace {

using engine::InputEvent;

// Gives the message of the runtime_error that parsing throws, or an empty string when nothing is
// thrown. An exception of another type escapes and fails the test.
std::string Error(const std::string& text) {
  try {
    engine::ParseInputEvents(text, "in.jsonl");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Guards against bad lines being played or reported without their line number.
TEST(InputFile, BadLinesAreRejectedWithTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{\"t\":0,\"type\":\"pointerDown\",\"x\":1}", "line 1: missing \"y\""},
      {"\n{\"t\":0,\"type\":\"jump\"}", "line 2: unknown type \"jump\""},
      {"{\"t\":-1,\"type\":\"pointerMove\",\"x\":1,\"y\":2}", "line 1: \"t\" is negative"},
      {"{\"t\":0,\"type\":\"pointerMove\",\"x\":\"1\",\"y\":2}", "line 1: \"x\" is not a number"},
      {"{\"t\":0,\"type\":\"pointerMove\"", "line 1: invalid JSON at byte 28"},
      {"{\"t\":0,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "line 1: JSON nested deeper than 256 levels"},
      {"[1,2]", "line 1: not a JSON object"},
      {"{\"t\":0,\"type\":\"contactEnter\",\"a\":\"A\",\"b\":\"B\",\"dims\":4}", "line 1: \"dims\" must be 2 or 3"},
      {"{\"t\":0,\"type\":\"contactEnter\",\"a\":\"A\",\"b\":\"B\",\"point\":[1,2]}",
       "line 1: \"point\" is not an array of three numbers"},
      {"{\"t\":0,\"type\":\"keyDown\",\"key\":\"F1\"}", "line 1: unknown key \"F1\""},
      {"{\"t\":1,\"type\":\"pointerUp\",\"x\":1,\"y\":2}", "line 1: a release while the pointer is not held"},
      {"{\"t\":0,\"type\":\"pointerDown\",\"x\":1,\"y\":2}\n{\"t\":1,\"type\":\"pointerDown\",\"x\":1,\"y\":2}",
       "line 2: a press while the pointer is held"},
  };
  // The cut to 80 characters keeps the 200,000 brackets of the nesting case out of the failure
  // output.
  for (const Case& c : cases) {
    std::string err = Error(c.text);
    EXPECT_NE(err.find("failed to read input file 'in.jsonl': "), std::string::npos) << c.text.substr(0, 80);
    EXPECT_NE(err.find(c.error), std::string::npos) << c.text.substr(0, 80) << " gave " << err;
  }
  EXPECT_EQ(Error(""), "");  // an empty file is no error
  EXPECT_THROW(engine::ReadInputFile("/nonexistent/input.jsonl"), std::runtime_error);
}

// Guards against events played out of time order or with fields lost.
TEST(InputFile, EventsComeInTimeOrder) {
  auto events = engine::ParseInputEvents(
      "{\"t\":2,\"type\":\"pointerUp\",\"x\":5,\"y\":6}\n"
      "\n"
      "{\"t\":1,\"type\":\"pointerDown\",\"x\":1,\"y\":2}\r\n"
      "{\"t\":1,\"type\":\"contactStay\",\"a\":\"A\",\"b\":\"B/C\",\"dims\":2,\"velocity\":[1,2,3]}\n"
      "{\"t\":3,\"type\":\"keyDown\",\"key\":\"Escape\"}\n",
      "in.jsonl");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::PointerDown);
  EXPECT_EQ(events[0].position, (engine::Vector2{1, 2}));
  EXPECT_EQ(events[0].line, 3);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::ContactStay);
  EXPECT_EQ(events[1].b, "B/C");
  EXPECT_EQ(events[1].contact.dimensions, 2);
  EXPECT_EQ(events[1].contact.relativeVelocity, (engine::Vector3{1, 2, 3}));
  EXPECT_EQ(events[2].kind, InputEvent::Kind::PointerUp);
  EXPECT_EQ(events[3].key, engine::KeyCode::Escape);
}

}  // namespace
