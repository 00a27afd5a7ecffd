/*
 * Builds request URLs and checks replies for the catalogue's framing over one crypto session.
 * m_message_context_init checks the endpoint and seeds the request counter. m_message_encode
 * encrypts the JSON text under a fresh request id, builds the query and records that request as
 * the one awaited. m_message_decode parses a reply, matches it against that awaited request and
 * opens its data; for "session_open" it hands the data to acceptSessionOpen, which moves the
 * session to its second phase. The awaited fields of the context are the state the two calls
 * share, so each reply must follow its own encode call.
 */
#include "lirra/lirra_message.h"

#include <cjson/cJSON.h>
#include <sodium.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "common/zr_web_address.h"
#include "lirra/lirra_base64.h"

// Indexed by MMessageMethod. Encode sends m_msg_method_strs[method], and methodIndex maps a name
// back to its position, so each entry must sit at its enum value.
const char* const m_msg_method_strs[M_MSG_METHOD_COUNT] = {
    "session_open",        "session_close",         "account_create",      "account_login",
    "account_get",         "account_update",        "account_logout",      "catalog_url_get",
    "download_url_get",    "track_log_set",         "products_get",        "subscription_create",
    "subscription_cancel", "subscription_activate", "subscription_update", "debug"};

namespace {

// One text per thread: the client's work queue and a test thread never overwrite each other's reason.
thread_local char m_msg_error[512];

// Writes the reason into this thread's m_msg_error; vsnprintf cuts a longer text to 511 characters
// plus the terminator.
void setError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(m_msg_error, sizeof(m_msg_error), format, args);
  va_end(args);
}

// Releases with free(). Owned holds each heap buffer this file keeps for the length of a call, so
// every early return releases it.
struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// Lets a parsed cJSON tree be released by cJSON_Delete on every return path.
struct JsonDeleter {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using OwnedJson = std::unique_ptr<cJSON, JsonDeleter>;

// The checks run in this order: null, then length, then each byte, then scheme and host. A length
// of 0, or of 128 or more, is refused. An accepted endpoint of at most 127 characters therefore
// fits context->endpoint with its terminator, which the memcpy in m_message_context_init relies
// on.
bool isAcceptableEndpoint(const char* endpoint) {
  if (endpoint == nullptr) return false;
  const size_t n = strlen(endpoint);
  if (n == 0 || n >= kMEndpointCapacity) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(endpoint[i]);
    // Refused bytes are space and the control bytes, DEL and every byte above it (so any non-ASCII
    // text), and '?', '#' and '\\'. Encode appends its own "?" and query after the endpoint.
    if (c <= ' ' || c >= 0x7f || c == '?' || c == '#' || c == '\\') return false;
  }
  // The host as the fetching library reads it: plain http only reaches this machine, and no user part
  // can make another host look like one.
  ZRWebAddress address;
  return isHttpsOrLoopbackAddress(endpoint) && parseWebAddress(endpoint, address) && !address.hasQuery &&
         !address.hasFragment;
}

// Local time as 14 zero-padded digits: year, month, day, hour, minute, second. The text enters
// both the nonce and the query, and the reply must carry it back unchanged.
void formatTimestamp(char out[kMTimestampCapacity]) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  snprintf(out, kMTimestampCapacity, "%d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Linear search over the 16 names. An unknown name gives -1, which decode refuses.
int methodIndex(const char* name) {
  for (int i = 0; i < M_MSG_METHOD_COUNT; ++i)
    if (strcmp(m_msg_method_strs[i], name) == 0) return i;
  return -1;
}

// Reads a required string member (101 with the reason on failure).
int readString(const cJSON* object, const char* name, const char** out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  if (item == nullptr) {
    setError("Missing value %s", name);
    return M_RESULT_MEMBER;
  }
  // A present member of another type, or one with a null valuestring, gets the same code 101 as a
  // missing one but a different reason.
  if (!cJSON_IsString(item) || item->valuestring == nullptr) {
    setError("Invalid value type for %s", name);
    return M_RESULT_MEMBER;
  }
  *out = item->valuestring;
  return M_RESULT_OK;
}

// The reply's request id: a whole number within the 32-bit range, nothing else.
int readRequestId(const cJSON* object, int32_t* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, "request_id");
  if (item == nullptr) {
    setError("Missing value %s", "request_id");
    return M_RESULT_MEMBER;
  }
  if (!cJSON_IsNumber(item)) {
    setError("Invalid value type for %s", "request_id");
    return M_RESULT_MEMBER;
  }
  // cJSON keeps every number as a double. So 7 and -5 pass, while 7.5, NaN, infinity and
  // 2147483648 are refused as malformed (3), not as a bad member (101).
  const double v = item->valuedouble;
  if (!std::isfinite(v) || v != std::floor(v) || v < INT32_MIN || v > INT32_MAX) {
    setError("Invalid request_id");
    return M_RESULT_MALFORMED;
  }
  *out = static_cast<int32_t>(v);
  return M_RESULT_OK;
}

// Opens the data of an accepted "session_open" reply and moves the session to its second phase, only
// once the service's signature over the new key and token holds.
int acceptSessionOpen(m_crypto_session* session, const char* plaintext, const char* token) {
  // The decrypted data must parse as a JSON object of its own; anything else, including an empty
  // text, is malformed.
  OwnedJson data(cJSON_Parse(plaintext));
  if (!cJSON_IsObject(data.get())) {
    setError("Failed to parse data part");
    return M_RESULT_MALFORMED;
  }
  const char* publicKeyText = nullptr;
  const char* authText = nullptr;
  int r = readString(data.get(), "session_public_key", &publicKeyText);
  if (r == M_RESULT_OK) r = readString(data.get(), "auth", &authText);
  if (r != M_RESULT_OK) return r;
  size_t keyLength = 0;
  size_t authLength = 0;
  // Key and auth must decode to exactly 32 and 64 bytes; a decoding failure and a wrong length get
  // the same reason.
  Owned<unsigned char> publicKey(base64_url_decode(publicKeyText, strlen(publicKeyText), &keyLength));
  if (publicKey == nullptr || keyLength != kMKeyBytes) {
    setError("Invalid session public key");
    return M_RESULT_MALFORMED;
  }
  Owned<unsigned char> auth(base64_url_decode(authText, strlen(authText), &authLength));
  if (auth == nullptr || authLength != kMAuthBytes) {
    setError("Invalid peer auth");
    return M_RESULT_MALFORMED;
  }
  // The token is checked before any key work, so a bad token costs no X25519 step; set_token
  // checks it again before installing.
  if (!m_crypto_is_valid_token(token)) {
    setError("Invalid session token");
    return M_RESULT_MALFORMED;
  }
  unsigned char candidate[kMKeyBytes];
  // The candidate stays on this stack and is not written to the session here; only set_token
  // installs it, and only after the signature check.
  if (m_crypto_session_derive_key(session, publicKey.get(), candidate) != 0) {
    setError("Invalid session public key");
    return M_RESULT_MALFORMED;
  }
  r = m_crypto_session_verify_auth(session, candidate, token, auth.get());
  // set_token runs only when verify gave 0. The candidate is zeroed on every path past this point,
  // whatever r is.
  if (r == M_RESULT_OK) r = m_crypto_session_set_token(session, candidate, token);
  sodium_memzero(candidate, sizeof(candidate));
  if (r == M_RESULT_AUTH_FAILED) setError("Peer authentication failed");
  if (r == M_RESULT_NO_MEMORY) setError("Memory alloc failed");
  return r;
}

}  // namespace

// All checks, including sodium_init, come before the context is reset, so on false the context is
// left untouched.
bool m_message_context_init(m_message_context* context, m_crypto_session* session, const char* endpoint) {
  if (context == nullptr || session == nullptr || !isAcceptableEndpoint(endpoint) || sodium_init() < 0)
    return false;
  *context = m_message_context{};
  context->session = session;
  // Copies the terminator too; the endpoint check has already bounded the length to 127.
  memcpy(context->endpoint, endpoint, strlen(endpoint) + 1);
  // The start lies below 2^30, so at least 2^30 ids remain before INT32_MAX. From a start of 2^30
  // − 1, ids 2^30 to 2^31 − 1 follow.
  context->request_counter = static_cast<int32_t>(randombytes_uniform(1u << 30));
  return true;
}

const char* m_message_get_error() {
  return m_msg_error;
}

int m_message_encode(m_message_context* context, int method, const char* json, char** outUrl,
                     int* outRequestId) {
  // The timestamp is taken once and used for both the nonce and the query, so the two always
  // agree.
  char timestamp[kMTimestampCapacity];
  formatTimestamp(timestamp);
  m_msg_error[0] = '\0';
  if (context == nullptr || context->session == nullptr || outUrl == nullptr) {
    setError("Invalid arguments");
    return M_RESULT_MALFORMED;
  }
  const m_crypto_session* session = context->session;
  // Null and "" both become "{}", so the length here is at least 1.
  const char* plaintext = json != nullptr && json[0] != '\0' ? json : "{}";
  const size_t length = strlen(plaintext);
  Owned<unsigned char> ciphertext(static_cast<unsigned char*>(malloc(length > 0 ? length : 1)));
  if (ciphertext == nullptr) return M_RESULT_NO_MEMORY;
  // A counter value is never used twice under one key: at the top of the range the context stops.
  if (context->request_counter == INT32_MAX) {
    setError("Request counter used up");
    return M_RESULT_COUNTER_USED_UP;
  }
  // Pre-increment: the stored counter always holds the last id used, and the first id is the
  // random start plus one.
  const int32_t requestId = ++context->request_counter;
  unsigned char tag[kMTagBytes];
  if (m_crypto_session_encrypt_data(session, M_DIRECTION_REQUEST, requestId, timestamp,
                                    reinterpret_cast<const unsigned char*>(plaintext), ciphertext.get(), tag,
                                    length) != 0)
    return M_RESULT_NO_MEMORY;
  size_t dataLength = 0;
  Owned<char> data(base64_url_encode(ciphertext.get(), length, &dataLength));
  Owned<char> signature(base64_url_encode(tag, sizeof(tag), nullptr));
  if (data == nullptr || signature == nullptr) return M_RESULT_NO_MEMORY;
  // 14 characters of "session_token=", at most 48 of token and one "&" make 63; with the
  // terminator that is exactly 64.
  char tokenPart[64] = "";
  if (session->session_token != nullptr) {
    // Only base64url tokens of at most 48 characters are ever installed, so the part always fits whole.
    snprintf(tokenPart, sizeof(tokenPart), "session_token=%s&", session->session_token);
  }
  const char* name = method >= 0 && method < M_MSG_METHOD_COUNT ? m_msg_method_strs[method] : "";
  char query[256];
  // The data text is appended to the URL later, not copied into this buffer, so only the fixed
  // part must fit 256 bytes. A longer part gives 1 before the URL is allocated.
  const int queryLength = snprintf(
      query, sizeof(query),
      "method=%s&request_id=%d&timestamp=%s&client_version=%s&client_hash=%s&signature=%s&%sdata=", name,
      requestId, timestamp, session->client_version, session->client_hash, signature.get(), tokenPart);
  if (queryLength < 0 || static_cast<size_t>(queryLength) >= sizeof(query)) {
    setError("Failed to create query base part");
    return M_RESULT_QUERY_TOO_LONG;
  }
  const size_t endpointLength = strlen(context->endpoint);
  // Endpoint, "?", query, data and terminator; the 2 counts the "?" and the terminator. A
  // 40-character endpoint, a 200-character query and 1000 data characters need 1242 bytes.
  const size_t total = endpointLength + static_cast<size_t>(queryLength) + dataLength + 2;
  char* url = static_cast<char*>(malloc(total));
  if (url == nullptr) return M_RESULT_NO_MEMORY;
  snprintf(url, total, "%s?%s%s", context->endpoint, query, data.get());
  // The request is recorded as awaited only once the URL exists, and it replaces any earlier one,
  // so a late reply to an older request then gets code 9.
  context->awaiting_reply = true;
  context->awaited_request_id = requestId;
  context->awaited_method = method;
  memcpy(context->awaited_timestamp, timestamp, sizeof(timestamp));
  memcpy(context->awaited_tag, tag, sizeof(tag));
  *outUrl = url;
  if (outRequestId != nullptr) *outRequestId = requestId;
  return M_RESULT_OK;
}

int m_message_decode(m_message_context* context, const char* reply, char** outText, int* outMethod,
                     int* outRequestId) {
  // None of the failures before the awaited-request check clears awaiting_reply, so the request
  // stays open for its real reply.
  if (context == nullptr || context->session == nullptr || reply == nullptr || outText == nullptr) {
    setError("Invalid arguments");
    return M_RESULT_MALFORMED;
  }
  m_crypto_session* session = context->session;
  OwnedJson root(cJSON_Parse(reply));
  if (!cJSON_IsObject(root.get())) {
    setError("JSON parsing failed");
    return M_RESULT_MALFORMED;
  }
  const char* methodName = nullptr;
  const char* clientVersion = nullptr;
  const char* clientHash = nullptr;
  const char* timestamp = nullptr;
  int32_t requestId = 0;
  // The members are read as a chain; the first missing or mistyped one stops it with 101.
  int r = readString(root.get(), "method", &methodName);
  if (r == M_RESULT_OK) r = readRequestId(root.get(), &requestId);
  if (r == M_RESULT_OK) r = readString(root.get(), "client_version", &clientVersion);
  if (r == M_RESULT_OK) r = readString(root.get(), "client_hash", &clientHash);
  if (r == M_RESULT_OK) r = readString(root.get(), "timestamp", &timestamp);
  if (r != M_RESULT_OK) return r;
  const int method = methodIndex(methodName);
  if (method < 0) {
    setError("Unknown method %s", methodName);
    return M_RESULT_MALFORMED;
  }
  // The client texts must match the session's exactly, byte for byte, before the awaited request
  // is even consulted.
  if (strcmp(clientVersion, session->client_version) != 0) {
    setError("Invalid client_version");
    return M_RESULT_MALFORMED;
  }
  if (strcmp(clientHash, session->client_hash) != 0) {
    setError("Invalid client_hash");
    return M_RESULT_MALFORMED;
  }
  // A reply answers the one request waiting for it, once: an old reply played again is refused.
  if (!context->awaiting_reply || requestId != context->awaited_request_id ||
      method != context->awaited_method || strcmp(timestamp, context->awaited_timestamp) != 0) {
    setError("Reply does not answer the request");
    return M_RESULT_NOT_OUR_REQUEST;
  }

  // An "error" member takes this path even when a "data" member is present too. Its value is
  // deep-copied into a fresh object, so the printed text does not depend on root, which is freed
  // on return.
  const cJSON* error = cJSON_GetObjectItemCaseSensitive(root.get(), "error");
  if (error != nullptr) {
    OwnedJson wrapped(cJSON_CreateObject());
    cJSON* copy = cJSON_Duplicate(error, 1);
    if (wrapped == nullptr || copy == nullptr) {
      cJSON_Delete(copy);
      setError("JSON object creation failed");
      return M_RESULT_NO_MEMORY;
    }
    cJSON_AddItemToObject(wrapped.get(), "error", copy);
    // A print failure leaves the request awaited; past this point the error reply counts as the
    // request's one answer.
    char* printed = cJSON_Print(wrapped.get());
    if (printed == nullptr) {
      setError("Memory alloc failed");
      return M_RESULT_NO_MEMORY;
    }
    // The service sends errors unencrypted: anyone on the path can forge one, so it is no success.
    context->awaiting_reply = false;
    setError("Service error reply");
    *outText = printed;
    if (outMethod != nullptr) *outMethod = method;
    if (outRequestId != nullptr) *outRequestId = requestId;
    return M_RESULT_SERVICE_ERROR;
  }

  const char* token = nullptr;
  const char* signatureText = nullptr;
  const char* dataText = nullptr;
  // In the first phase any session_token text passes here; it is checked as a token only in
  // acceptSessionOpen.
  r = readString(root.get(), "session_token", &token);
  if (r == M_RESULT_OK) r = readString(root.get(), "signature", &signatureText);
  if (r == M_RESULT_OK) r = readString(root.get(), "data", &dataText);
  if (r != M_RESULT_OK) return r;
  if (session->session_token != nullptr && strcmp(session->session_token, token) != 0) {
    setError("Session token mismatch");
    return M_RESULT_SESSION_MISMATCH;
  }
  size_t tagLength = 0;
  Owned<unsigned char> tag(base64_url_decode(signatureText, strlen(signatureText), &tagLength));
  if (tag == nullptr || tagLength != kMTagBytes) {
    setError("Invalid base64 encoded signature");
    return M_RESULT_MALFORMED;
  }
  // The request sent back: refused as such (it would not open as a reply either).
  if (sodium_memcmp(tag.get(), context->awaited_tag, kMTagBytes) == 0) {
    setError("Reply is the request sent back");
    return M_RESULT_NOT_OUR_REQUEST;
  }
  size_t dataLength = 0;
  Owned<unsigned char> ciphertext(base64_url_decode(dataText, strlen(dataText), &dataLength));
  if (ciphertext == nullptr) {
    setError("Failed to base64 decode data section");
    return M_RESULT_MALFORMED;
  }
  // One byte more than the data holds, for the terminator, so zero-length data still allocates 1
  // byte.
  Owned<char> plaintext(static_cast<char*>(malloc(dataLength + 1)));
  if (plaintext == nullptr) return M_RESULT_NO_MEMORY;
  if (m_crypto_session_decrypt_data(session, M_DIRECTION_REPLY, requestId, timestamp, tag.get(),
                                    ciphertext.get(), reinterpret_cast<unsigned char*>(plaintext.get()),
                                    dataLength) != 0) {
    setError("Decryption failed");
    return M_RESULT_AUTH_FAILED;
  }
  plaintext.get()[dataLength] = '\0';
  // A failed acceptance returns its own code, with the request still awaited and the session
  // unchanged.
  if (method == M_MSG_SESSION_OPEN) {
    r = acceptSessionOpen(session, plaintext.get(), token);
    if (r != M_RESULT_OK) return r;
  }
  // Cleared only after every check and the session_open step, so a reply answers its request only
  // once.
  context->awaiting_reply = false;
  *outText = plaintext.release();
  if (outMethod != nullptr) *outMethod = method;
  if (outRequestId != nullptr) *outRequestId = requestId;
  return M_RESULT_OK;
}
