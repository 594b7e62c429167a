#pragma once

#include <string>

#include "platform/runtime/Bytes.h"

namespace quorin {

// A write-mode stream that passes everything written to it through AES in CBC mode with
// PKCS#7 padding and appends the result to a growable buffer; Finish processes the last block
// (when decrypting it checks and removes the padding). Archives that ship encrypted are
// decrypted through it. The key may be 16, 24 or 32 bytes (AES-128, -192, -256), the
// initialisation vector is 16 bytes. Every failure (a key or vector of the wrong length, data
// that is not whole blocks, bad padding) makes Write or Finish return false with the reason in
// Error() and takes back what the stream appended, so no half-decrypted data is left behind.
// Nothing is logged, and key bytes never appear in a reason. The cipher state is released
// when the stream fails, finishes or goes, on every path.
class CipherStream {
public:
    enum class Direction { Encrypt, Decrypt };

    static CipherStream AesCbcEncrypt(ByteView key, ByteView iv, Bytes& output) {
        return CipherStream(Direction::Encrypt, key, iv, output);
    }
    static CipherStream AesCbcDecrypt(ByteView key, ByteView iv, Bytes& output) {
        return CipherStream(Direction::Decrypt, key, iv, output);
    }

    CipherStream(Direction direction, ByteView key, ByteView iv, Bytes& output);
    CipherStream(const CipherStream&) = delete;
    CipherStream& operator=(const CipherStream&) = delete;
    ~CipherStream();

    // Appends the processed part of `data` to the output; false once the stream has failed.
    bool Write(ByteView data);
    // Processes the final block; false when the data did not end as the cipher needs. The
    // stream takes no writes afterwards.
    bool Finish();

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string reason);

    Direction direction_;
    Bytes* output_;
    size_t outputStart_;       // a failed stream takes back what it appended
    void* context_ = nullptr;  // the OpenSSL cipher context
    size_t written_ = 0;
    bool finished_ = false;
    std::string error_;
};

}  // namespace quorin
