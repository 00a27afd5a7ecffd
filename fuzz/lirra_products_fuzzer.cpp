// The catalogue's products reply (the opened data of "products_get"): any bytes as its JSON text. Every
// product read has a whole-number id; a reply without an "items" array leaves the list as it was.

#include <cjson/cJSON.h>

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "lirra/zr_lirra_karaoke.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cJSON* reply = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
  std::vector<ZRLirraKaraoke::Product> products(1);
  products[0].id = -7;
  if (!ZRLirraKaraoke::parseProducts(reply, products)) {
    orvel_fuzz::fuzzCheck(products.size() == 1 && products[0].id == -7, "a refused reply changed the list");
  } else {
    const int items = cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(reply, "items"));
    orvel_fuzz::fuzzCheck(static_cast<int>(products.size()) <= items, "more products than items");
  }
  cJSON_Delete(reply);
  return 0;
}
