/*
 * Runs AES-CBC through OpenSSL's EVP calls straight into the caller's buffer, which is grown
 * before each call and trimmed to what came out. The constructor checks the key and vector and
 * prepares the context, Write feeds it, and Finish closes it. Errors go through Fail, and a
 * non-empty error_ turns later calls away. The buffer is held by pointer: it must outlive these
 * calls, and other code must not append to it meanwhile, since a failure cuts it back to
 * outputStart_.
 */
#include "platform/crypto/CipherStream.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace quorin {
namespace {

constexpr size_t kBlockSize = 16;

EVP_CIPHER_CTX* Context(void* context) { return static_cast<EVP_CIPHER_CTX*>(context); }

// Null for an unsupported length, which the constructor turns into a failure.
const EVP_CIPHER* AesCbcFor(size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_cbc();
        case 24: return EVP_aes_192_cbc();
        case 32: return EVP_aes_256_cbc();
        default: return nullptr;
    }
}

// OpenSSL's own reason for the last failure; the queue is emptied so that it cannot be
// mistaken later for a failure of other code on this thread.
std::string OpenSslReason() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown cipher failure";
    const char* reason = ERR_reason_error_string(code);
    return reason ? reason : "cipher failure " + std::to_string(code);
}

}  // namespace

// Does not throw on bad input: the stream starts out failed, and Write and Finish then return
// false.
CipherStream::CipherStream(Direction direction, ByteView key, ByteView iv, Bytes& output)
    : direction_(direction), output_(&output), outputStart_(output.size()) {
    const EVP_CIPHER* cipher = AesCbcFor(key.size());
    if (!cipher) {
        Fail("AES key must be 16, 24 or 32 bytes, not " + std::to_string(key.size()));
        return;
    }
    // EVP takes the vector as a bare pointer and reads a whole block, so a shorter one would be
    // read past its end.
    if (iv.size() != kBlockSize) {
        Fail("AES initialisation vector must be 16 bytes, not " + std::to_string(iv.size()));
        return;
    }
    context_ = EVP_CIPHER_CTX_new();
    if (!context_) {
        Fail("no memory for the cipher");
        return;
    }
    int encrypt = direction == Direction::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex(Context(context_), cipher, nullptr, key.data(), iv.data(), encrypt) != 1) {
        Fail(OpenSslReason());
    }
}

CipherStream::~CipherStream() {
    // Frees and wipes the key schedule.
    if (context_) EVP_CIPHER_CTX_free(Context(context_));
}

bool CipherStream::Fail(std::string reason) {
    // The first reason is kept, as it names the cause.
    if (error_.empty()) error_ = std::move(reason);
    output_->resize(outputStart_);
    if (context_) {
        EVP_CIPHER_CTX_free(Context(context_));
        context_ = nullptr;
    }
    return false;
}

bool CipherStream::Write(ByteView data) {
    if (Failed()) return false;
    if (finished_) return Fail("the cipher stream was written after it was finished");
    while (!data.empty()) {
        // EVP takes int lengths.
        size_t chunk = std::min<size_t>(data.size(), INT_MAX - kBlockSize);
        size_t start = output_->size();
        // One block of extra room, because bytes held from an earlier write can come out now.
        // Encrypting 10 bytes and then 10 more yields 0 and then 16, which is more than the second
        // write brought.
        output_->resize(start + chunk + kBlockSize);
        int produced = 0;
        if (EVP_CipherUpdate(Context(context_), output_->data() + start, &produced, data.data(),
                             static_cast<int>(chunk)) != 1) {
            return Fail(OpenSslReason());
        }
        output_->resize(start + static_cast<size_t>(produced));
        written_ += chunk;
        data = data.subspan(chunk);
    }
    return true;
}

bool CipherStream::Finish() {
    if (Failed()) return false;
    if (finished_) return true;
    finished_ = true;
    // Padded text is at least one block long, so empty input fails as well; 40 bytes fail because
    // 40 % 16 leaves 8.
    if (direction_ == Direction::Decrypt && (written_ == 0 || written_ % kBlockSize != 0)) {
        return Fail("cipher text of " + std::to_string(written_) + " bytes is not a whole number of " +
                    std::to_string(kBlockSize) + "-byte blocks: the data is truncated");
    }
    size_t start = output_->size();
    // The final step yields at most one block. For 20 bytes encrypted, Write gave 16 and this adds
    // 16 (4 of data, 12 of padding).
    output_->resize(start + kBlockSize);
    int produced = 0;
    if (EVP_CipherFinal_ex(Context(context_), output_->data() + start, &produced) != 1) {
        ERR_clear_error();
        return Fail("bad padding in the last block: a wrong key or damaged data");
    }
    output_->resize(start + static_cast<size_t>(produced));
    EVP_CIPHER_CTX_free(Context(context_));
    // Cleared so that the destructor or a later Fail does not free it twice.
    context_ = nullptr;
    // The finished output is the caller's: a stray write afterwards must not take it back.
    outputStart_ = output_->size();
    return true;
}

}  // namespace quorin
