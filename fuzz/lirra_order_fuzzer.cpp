// The catalogue's order reply (the opened data of "subscription_create"): any bytes as its JSON text. The
// order id and the expiration always come out as texts, "none" when the reply has none.

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "lirra/zr_lirra_karaoke.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cJSON* reply = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
  // A NUL byte: no text of a reply holds one.
  const std::string stale("\0stale", 6);
  std::string orderId = stale, expiration = stale;
  ZRLirraKaraoke::parseOrderReply(reply, orderId, expiration);
  orvel_fuzz::fuzzCheck(orderId != stale && expiration != stale, "an order reply left a stale text");
  cJSON_Delete(reply);
  return 0;
}
