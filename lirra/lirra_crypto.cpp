/*
 * Wraps libsodium in a small session API for an encrypted client protocol. A session holds the
 * client's version and hash strings, fixed keys, and once set_token succeeds, a token and its key.
 * From then on, currentKey switches data encryption from the pre-session key to the session key.
 * Each message's nonce is not sent but derived from the direction, request id, timestamp and
 * session strings through SHA-256, so both ends must build it from the same values. Functions
 * return 0 on success, 2 when the library or an allocation fails, 3 for bad input and 6 for a
 * failed cipher or signature check; derive_shared_key returns -1 instead.
 */
#include "lirra/lirra_crypto.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace {

// The local static runs sodium_init exactly once, even across threads; a result of 1 means the
// library was already initialised, so any value of 0 or more counts as ready.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Accepts 1 to maxLength characters drawn only from letters, digits and the four marks - . _ ~.
bool isUrlSafeText(const char* text, size_t maxLength) {
  if (text == nullptr) return false;
  const size_t n = strlen(text);
  if (n == 0 || n > maxLength) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

// The copy includes the terminator, and a failed malloc returns null for the caller to report.
char* copyText(const char* text) {
  const size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy != nullptr) memcpy(copy, text, n + 1);
  return copy;
}

// Once a token is set, data uses the session key; before that, it uses the pre-session key.
const unsigned char* currentKey(const m_crypto_session* session) {
  return session->session_token != nullptr ? session->session_key : session->pre_session_key;
}

}  // namespace

int m_crypto_session_init(m_crypto_session* session, const char* clientVersion, const char* clientHash,
                          const unsigned char preSessionKey[kMKeyBytes],
                          const unsigned char clientSecret[kMKeyBytes],
                          const unsigned char serverSigningKey[kMKeyBytes]) {
  if (session == nullptr) return 3;
  *session = m_crypto_session{};
  if (!sodiumReady()) return 2;
  if (!isUrlSafeText(clientVersion, 100) || !isUrlSafeText(clientHash, 100) || preSessionKey == nullptr ||
      clientSecret == nullptr || serverSigningKey == nullptr)
    return 3;
  session->client_version = copyText(clientVersion);
  session->client_hash = copyText(clientHash);
  if (session->client_version == nullptr || session->client_hash == nullptr) {
    m_crypto_session_free(session);
    return 2;
  }
  memcpy(session->pre_session_key, preSessionKey, kMKeyBytes);
  memcpy(session->client_secret, clientSecret, kMKeyBytes);
  memcpy(session->server_signing_key, serverSigningKey, kMKeyBytes);
  return 0;
}

void m_crypto_session_free(m_crypto_session* session) {
  if (session == nullptr) return;
  free(session->client_version);
  free(session->client_hash);
  free(session->session_token);
  sodium_memzero(session, sizeof(*session));
  *session = m_crypto_session{};
}

// The nonce is the first kMNonceBytes of SHA-256 taken over one direction byte, the request id in
// little-endian order, and then the timestamp, client version, client hash and token, with null
// strings skipped. Setting a token therefore changes every later nonce, and the same request id
// sent in the two directions gives different nonces.
void m_crypto_session_make_iv(const m_crypto_session* session, MDirection direction, int32_t requestId,
                              const char* timestamp, unsigned char nonce[kMNonceBytes]) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  const unsigned char way = direction;
  crypto_hash_sha256_update(&state, &way, 1);
  unsigned char id[4];
  m_encode_uint32(static_cast<uint32_t>(requestId), id);
  // m_encode_uint32 copies bytes in native order, so swapping them on big-endian hosts makes the
  // hashed id little-endian everywhere.
  if (m_is_big_endian_system()) m_swap_endian32(id);
  crypto_hash_sha256_update(&state, id, sizeof(id));
  auto addText = [&state](const char* text) {
    if (text != nullptr)
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(text), strlen(text));
  };
  addText(timestamp);
  addText(session->client_version);
  addText(session->client_hash);
  addText(session->session_token);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  memcpy(nonce, digest, kMNonceBytes);
}

int m_crypto_encrypt(const unsigned char nonce[kMNonceBytes], const unsigned char key[kMKeyBytes],
                     unsigned char tag[kMTagBytes], const unsigned char* plaintext, unsigned char* ciphertext,
                     size_t length) {
  if (!sodiumReady()) return 2;
  static const unsigned char empty = 0;
  // With an empty message, both buffers point at a real byte so the library never receives null;
  // only the tag is produced.
  if (length == 0) plaintext = ciphertext = const_cast<unsigned char*>(&empty);
  return crypto_secretbox_detached(ciphertext, tag, plaintext, length, nonce, key) == 0 ? 0 : 6;
}

int m_crypto_decrypt(const unsigned char nonce[kMNonceBytes], const unsigned char key[kMKeyBytes],
                     const unsigned char* tag, const unsigned char* ciphertext, unsigned char* plaintext,
                     size_t length) {
  if (tag == nullptr || !sodiumReady()) return 6;
  unsigned char scratch = 0;
  if (length == 0) ciphertext = plaintext = &scratch;
  // The library compares the whole tag in constant time before it decrypts anything.
  return crypto_secretbox_open_detached(plaintext, ciphertext, tag, length, nonce, key) == 0 ? 0 : 6;
}

int m_crypto_session_encrypt_data(const m_crypto_session* session, MDirection direction, int32_t requestId,
                                  const char* timestamp, const unsigned char* plaintext,
                                  unsigned char* ciphertext, unsigned char tag[kMTagBytes], size_t length) {
  unsigned char nonce[kMNonceBytes];
  m_crypto_session_make_iv(session, direction, requestId, timestamp, nonce);
  return m_crypto_encrypt(nonce, currentKey(session), tag, plaintext, ciphertext, length);
}

int m_crypto_session_decrypt_data(const m_crypto_session* session, MDirection direction, int32_t requestId,
                                  const char* timestamp, const unsigned char tag[kMTagBytes],
                                  const unsigned char* ciphertext, unsigned char* plaintext, size_t length) {
  unsigned char nonce[kMNonceBytes];
  m_crypto_session_make_iv(session, direction, requestId, timestamp, nonce);
  return m_crypto_decrypt(nonce, currentKey(session), tag, ciphertext, plaintext, length);
}

// Derives a 32-byte value as SHA-256 over the salt followed by the data; a null salt is replaced
// with a fixed 32-byte block, and null data adds nothing to the hash.
void curve25519_compress(unsigned char out[kMKeyBytes], const unsigned char* data, size_t dataLength,
                         const unsigned char* salt, size_t saltLength) {
  static const unsigned char zeroSalt[32] = {};
  if (salt == nullptr) {
    salt = zeroSalt;
    saltLength = sizeof(zeroSalt);
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, salt, saltLength);
  if (data != nullptr) crypto_hash_sha256_update(&state, data, dataLength);
  crypto_hash_sha256_final(&state, out);
}

// The secret is first hashed with the salt into a scalar and multiplied with the peer's key. The
// result is then stretched to outLength: each round hashes the previous block, the info and a
// counter byte, and appends up to 32 bytes. For example, an outLength of 40 runs two rounds,
// taking 32 bytes and then 8.
int curve25519_derive_shared_key(unsigned char* out, size_t outLength, const unsigned char* secret,
                                 size_t secretLength, const unsigned char peerPublicKey[kMKeyBytes],
                                 const unsigned char* info, size_t infoLength, const unsigned char* salt,
                                 size_t saltLength) {
  if (!sodiumReady() || out == nullptr || peerPublicKey == nullptr) return -1;
  unsigned char scalar[kMKeyBytes];
  unsigned char block[crypto_hash_sha256_BYTES];
  curve25519_compress(scalar, secret, secretLength, salt, saltLength);
  // The library clamps the scalar and refuses a peer key whose product is all zeros.
  const int agreed = crypto_scalarmult(block, scalar, peerPublicKey);
  // Both the scalar and the block are wiped on every path, whether derivation succeeds or fails.
  sodium_memzero(scalar, sizeof(scalar));
  if (agreed != 0) {
    sodium_memzero(block, sizeof(block));
    return -1;
  }
  unsigned char counter = 0;
  for (size_t done = 0; done < outLength; ++counter) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, block, sizeof(block));
    if (info != nullptr && infoLength > 0) crypto_hash_sha256_update(&state, info, infoLength);
    crypto_hash_sha256_update(&state, &counter, 1);
    crypto_hash_sha256_final(&state, block);
    const size_t take = outLength - done < sizeof(block) ? outLength - done : sizeof(block);
    memcpy(out + done, block, take);
    done += take;
  }
  sodium_memzero(block, sizeof(block));
  return 0;
}

// The client secret is salted with the client hash; a failed derivation is reported as 3.
int m_crypto_session_derive_key(const m_crypto_session* session,
                                const unsigned char serverPublicKey[kMKeyBytes],
                                unsigned char keyOut[kMKeyBytes]) {
  const char* hash = session->client_hash != nullptr ? session->client_hash : "";
  const int r =
      curve25519_derive_shared_key(keyOut, kMKeyBytes, session->client_secret, kMKeyBytes, serverPublicKey,
                                   nullptr, 0, reinterpret_cast<const unsigned char*>(hash), strlen(hash));
  return r == 0 ? 0 : 3;
}

int m_crypto_session_verify_auth(const m_crypto_session* session, const unsigned char key[kMKeyBytes],
                                 const char* token, const unsigned char auth[kMAuthBytes]) {
  if (!sodiumReady()) return 2;
  const size_t tokenLength = token != nullptr ? strlen(token) : 0;
  // The signed message is the key followed by the token without its terminator, checked as a
  // detached Ed25519 signature under the server's signing key; the buffer is wiped before it is
  // freed.
  unsigned char* message = static_cast<unsigned char*>(malloc(kMKeyBytes + tokenLength));
  if (message == nullptr) return 2;
  memcpy(message, key, kMKeyBytes);
  if (tokenLength > 0) memcpy(message + kMKeyBytes, token, tokenLength);
  const int valid =
      crypto_sign_verify_detached(auth, message, kMKeyBytes + tokenLength, session->server_signing_key);
  sodium_memzero(message, kMKeyBytes + tokenLength);
  free(message);
  return valid == 0 ? 0 : 6;
}

bool m_crypto_is_valid_token(const char* token) {
  if (token == nullptr) return false;
  const size_t n = strlen(token);
  if (n == 0 || n > kMMaxTokenLength) return false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The copy is made before the old token is freed, so a failed allocation leaves the current token
// and key in place.
int m_crypto_session_set_token(m_crypto_session* session, const unsigned char key[kMKeyBytes],
                               const char* token) {
  if (!m_crypto_is_valid_token(token)) return 3;
  char* copy = copyText(token);
  if (copy == nullptr) return 2;
  free(session->session_token);
  session->session_token = copy;
  memcpy(session->session_key, key, kMKeyBytes);
  return 0;
}

unsigned char* m_encode_uint32(uint32_t value, unsigned char buffer[4]) {
  memcpy(buffer, &value, 4);
  return buffer;
}

// Reverses the four bytes in place and returns them read back in native order.
uint32_t m_swap_endian32(void* pointer) {
  unsigned char* b = static_cast<unsigned char*>(pointer);
  unsigned char t = b[0];
  b[0] = b[3];
  b[3] = t;
  t = b[1];
  b[1] = b[2];
  b[2] = t;
  uint32_t value;
  memcpy(&value, b, 4);
  return value;
}

// The value 1 stores its first byte as 0 only on a big-endian host.
bool m_is_big_endian_system() {
  const uint32_t one = 1;
  unsigned char first;
  memcpy(&first, &one, 1);
  return first == 0;
}
