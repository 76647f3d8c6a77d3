/*
 * Checks the full address built for plain, reserved, non-ASCII and control bytes in the ID.
 */
#include "activation/manifest_url.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

TEST(ManifestURL, AndroidIDIsOneEscapedQueryValue) {
  const std::string base = "https://svc.example";
  const std::string path = base + "/api/activator/download?device_id=";
  // The ID is a std::string built with an explicit length where it holds a NUL, so the bytes after
  // the NUL are tested too.
  struct Case {
    std::string id, query;
  } cases[] = {
      {"0123456789abcdef", "0123456789abcdef"},
      {"A-Z.a_z~09", "A-Z.a_z~09"},
      {"", ""},
      {"a&admin=1", "a%26admin%3D1"},
      {"x#frag", "x%23frag"},
      {"1+1 2", "1%2B1%202"},
      {"100%", "100%25"},
      {"a/b?c", "a%2Fb%3Fc"},
      {"\xC3\xBC\xE6\x96\x87", "%C3%BC%E6%96%87"},  // "ü文" as UTF-8 bytes
      {std::string("a\0b\r\n", 5), "a%00b%0D%0A"},
  };
  for (const Case& c : cases) EXPECT_EQ(manifestURL(base, c.id), path + c.query) << c.id;
}

}  // namespace
}  // namespace ta
