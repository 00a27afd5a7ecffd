/*
 * Reads an address with libcurl's own URL parser into a ZRWebAddress, then applies the fetch rule
 * on top of that result. isHttpsOrLoopbackAddress parses the address and refuses it when it has a
 * user or password part or no host. It then accepts https, or http only when isLoopbackHost
 * accepts the host in the form libcurl wrote it.
 */
#include "common/zr_web_address.h"

#include <curl/curl.h>
#include <strings.h>

#include <memory>

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The part, or empty when the address has none.
std::string partOf(CURLU* url, CURLUPart part, bool& present) {
  char* text = nullptr;
  // A part that libcurl reports as absent leaves present false and the value empty. curl_free is
  // called in both cases and accepts the null pointer.
  present = curl_url_get(url, part, &text, 0) == CURLUE_OK && text != nullptr;
  std::string value = present ? text : "";
  curl_free(text);
  return value;
}

}  // namespace

bool parseWebAddress(std::string_view url, ZRWebAddress& out) {
  out = ZRWebAddress();
  // An embedded NUL would end the C string handed to libcurl early, so the text parsed would not
  // be the whole text the caller checks.
  if (url.empty() || url.find('\0') != std::string_view::npos) return false;
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (parsed == nullptr) return false;
  const std::string text(url);
  // CURLU_NON_SUPPORT_SCHEME lets schemes that this libcurl build cannot fetch still parse. The
  // scheme comparisons below then make the decision, not libcurl.
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return false;
  bool present = false;
  out.scheme = partOf(parsed.get(), CURLUPART_SCHEME, present);
  for (char& c : out.scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  out.host = partOf(parsed.get(), CURLUPART_HOST, present);
  bool user = false, password = false;
  partOf(parsed.get(), CURLUPART_USER, user);
  partOf(parsed.get(), CURLUPART_PASSWORD, password);
  out.hasUser = user || password;
  // Only the presence of the query, fragment and user parts is kept; their text is thrown away.
  partOf(parsed.get(), CURLUPART_QUERY, out.hasQuery);
  partOf(parsed.get(), CURLUPART_FRAGMENT, out.hasFragment);
  return !out.scheme.empty();
}

bool isLoopbackHost(std::string_view host) {
  // Comparing 10 bytes includes the terminating NUL, so only the whole word "localhost" matches,
  // in any letter case. "localhost.example" does not match.
  if (host == "[::1]" || strncasecmp(std::string(host).c_str(), "localhost", 10) == 0) return true;
  // libcurl writes an IPv4 host in its dotted form ("127.1" and "0x7f.1" become "127.0.0.1").
  if (host.substr(0, 4) != "127.") return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

bool isHttpsOrLoopbackAddress(std::string_view url) {
  ZRWebAddress address;
  if (!parseWebAddress(url, address) || address.hasUser || address.host.empty()) return false;
  if (address.scheme == "https") return true;
  return address.scheme == "http" && isLoopbackHost(address.host);
}
