#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace velora {

// OpenSSL's libcrypto, loaded by the first call that needs it rather than with
// the program: its users (the sign-in's encryption, the update feed's
// signature, the app-lock password hash) never run before the first window,
// so the library's loading and memory wait until then. Safe from any thread.
struct CryptoLibrary {
#define VELORA_CRYPTO_FUNCTIONS(X)                                                                        \
    X(BIO_free) X(BIO_new_mem_buf) X(CRYPTO_memcmp) X(ERR_clear_error) X(ERR_error_string_n)              \
    X(ERR_get_error) X(EVP_DigestVerify) X(EVP_DigestVerifyInit) X(EVP_MD_CTX_free) X(EVP_MD_CTX_new)     \
    X(EVP_PKEY_CTX_free) X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_set_rsa_padding) X(EVP_PKEY_encrypt)          \
    X(EVP_PKEY_encrypt_init) X(EVP_PKEY_free) X(EVP_PKEY_get_base_id) X(EVP_sha256)                       \
    X(OSSL_DECODER_CTX_free) X(OSSL_DECODER_CTX_new_for_pkey) X(OSSL_DECODER_from_data)                   \
    X(PEM_read_bio_PUBKEY) X(PKCS5_PBKDF2_HMAC) X(RAND_bytes)
#define VELORA_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    VELORA_CRYPTO_FUNCTIONS(VELORA_CRYPTO_MEMBER)
#undef VELORA_CRYPTO_MEMBER

    // The library's functions, loaded on the first call; nullptr when the
    // library or one of them is missing (logged once).
    static const CryptoLibrary* get();
};

}  // namespace velora
