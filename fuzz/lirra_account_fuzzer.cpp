// The catalogue's account reply (the opened data of "account_get"): any bytes as its JSON text. Only a
// complete reply is read; anything else leaves the caller's record as it was.

#include <cjson/cJSON.h>

#include <cstdint>

#include "fuzz_support.h"
#include "lirra/zr_lirra_karaoke.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cJSON* reply = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
  ZRLirraKaraoke::AccountDetails account;
  account.email = "kept";
  account.accountId = -7;
  if (!ZRLirraKaraoke::parseJSONForAccountDetails(reply, account)) {
    orvel_fuzz::fuzzCheck(account.email.utf8() == "kept" && account.accountId == -7,
                          "a refused account reply changed the record");
  }
  orvel_fuzz::fuzzCheck(account.cleared.empty(), "the cleared field was filled");
  cJSON_Delete(reply);
  return 0;
}
