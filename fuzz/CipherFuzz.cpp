// Encrypted archive bytes, decrypted with a fixed key in pieces whose sizes the input chooses.
#include "fuzz/FuzzInput.h"
#include "platform/crypto/CipherStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const quorin::Bytes key(16, 0x5A), iv(16, 0xA5);
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 64;
    quorin::Bytes output;
    quorin::CipherStream stream = quorin::CipherStream::AesCbcDecrypt(key, iv, output);
    for (size_t at = 1; at < size && !stream.Failed(); at += piece)
        stream.Write(quorin::fuzz::BytesOf(data + at, std::min(piece, size - at)));
    stream.Finish();
    return 0;
}
