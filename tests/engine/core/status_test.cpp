#include "engine/core/status.h"

#include <gtest/gtest.h>

namespace {

// Guards against a failure text out of the "failed to <operation> '<thing>': <reason>"
// form, a Status that loses its text on the way back to an exception, and an ok
// Status that throws or carries a text.
TEST(Status, FailuresKeepTheirTextBetweenValueAndException) {
  const std::string text = "failed to read 'a b.txt': No such file or directory";
  EXPECT_EQ(engine::FailureText("read", "a b.txt", "No such file or directory"), text);
  try {
    engine::Fail("read", "a b.txt", "No such file or directory");
    ADD_FAILURE() << "Fail returned";
  } catch (const engine::Error& e) {
    EXPECT_EQ(e.what(), text);
  }

  const struct {
    engine::Status status;
    bool ok;
    std::string message;
  } cases[] = {
      {engine::Status(), true, ""},
      {engine::Status::Ok(), true, ""},
      {engine::Status::Failure("no data for 50 ms"), false, "no data for 50 ms"},
      {engine::Status::Failed("read", "a b.txt", "No such file or directory"), false, text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.status.ok(), c.ok);
    EXPECT_EQ(c.status.message(), c.message);
    if (c.ok) {
      EXPECT_NO_THROW(c.status.Raise());
    } else {
      try {
        c.status.Raise();
        ADD_FAILURE() << "Raise did not throw";
      } catch (const engine::Error& e) {
        EXPECT_EQ(e.what(), c.message);
      }
    }
  }
}

}  // namespace
