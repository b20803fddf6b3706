#include <gtest/gtest.h>

#include "engine/http/url_escape.h"

namespace {

// Guards against a name that curl refuses, that asks the server for another path
// ("#", "?", "/") or that the server decodes into another name ("%20").
TEST(EscapePathSegment, KeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* name;
    const char* escaped;
  } cases[] = {
      {"f001.ab", "f001.ab"},
      {"A-Z_a.z~0", "A-Z_a.z~0"},
      {"a b.ab", "a%20b.ab"},
      {"a#b.ab", "a%23b.ab"},
      {"q?x.ab", "q%3Fx.ab"},
      {"p%20q.ab", "p%2520q.ab"},
      {"a/b", "a%2Fb"},
      {"+&=;:@!$'()*,", "%2B%26%3D%3B%3A%40%21%24%27%28%29%2A%2C"},
      {"中 文.ab", "%E4%B8%AD%20%E6%96%87.ab"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::EscapePathSegment(c.name), c.escaped) << c.name;
}

}  // namespace
