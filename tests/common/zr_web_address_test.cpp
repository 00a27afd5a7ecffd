// The outside-address rule read by libcurl's own URL parser: https anywhere, plain http only to this
// machine, no user part, and a host that is the host reached however the address dresses it up.

#include "common/zr_web_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One address and whether isHttpsOrLoopbackAddress must accept it.
struct AddressCase {
  const char* url;
  bool accepted;
};

class WebAddress : public testing::TestWithParam<AddressCase> {};

// The address is printed on failure, so a wrong verdict names its case.
TEST_P(WebAddress, HttpsOrThisMachineOnly) {
  EXPECT_EQ(isHttpsOrLoopbackAddress(GetParam().url), GetParam().accepted) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebAddress,
    testing::Values(AddressCase{"https://covers.example/a.jpg", true},
                    AddressCase{"HTTPS://covers.example/", true},
                    AddressCase{"http://127.0.0.1:8080/a.png", true}, AddressCase{"http://127.9.8.7/", true},
                    AddressCase{"http://127.1/", true}, AddressCase{"http://localhost/x", true},
                    AddressCase{"http://[::1]:9/x", true}, AddressCase{"http://covers.example/a.jpg", false},
                    AddressCase{"http://127.0.0.1:80@evil.example/x", false},
                    AddressCase{"http://127.0.0.1@evil.example/", false},
                    AddressCase{"http://localhost:@evil.example/", false},
                    AddressCase{"https://user:pw@covers.example/", false},
                    AddressCase{"http://127.0.0.1.evil.example/", false},
                    AddressCase{"http://localhost.evil.example/", false},
                    AddressCase{"http://128.0.0.1/", false}, AddressCase{"ftp://127.0.0.1/", false},
                    AddressCase{"file:///etc/passwd", false}, AddressCase{"/covers/a.jpg", false},
                    AddressCase{"https://", false}, AddressCase{"", false}));

// The host read is the one after the user part; the user, query and fragment are reported only as
// present.
TEST(WebAddressParts, TheHostIsTheOneReached) {
  ZRWebAddress a;
  ASSERT_TRUE(parseWebAddress("http://127.0.0.1:80@evil.example/x?q=1#f", a));
  EXPECT_EQ(a.scheme, "http");
  EXPECT_EQ(a.host, "evil.example");
  EXPECT_TRUE(a.hasUser);
  EXPECT_TRUE(a.hasQuery);
  EXPECT_TRUE(a.hasFragment);
  // The explicit length keeps an embedded NUL byte in the text, and such an address does not
  // parse.
  EXPECT_FALSE(parseWebAddress(std::string("https://a.example/\0x", 19), a));
}

}  // namespace
