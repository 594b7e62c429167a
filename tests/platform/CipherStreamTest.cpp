/*
 * Encrypts and decrypts through CipherStream and checks the bytes against published examples,
 * round trips and damaged input. A stream is made with a key, a vector and an output buffer, takes
 * data through Write in pieces of any size, and must be closed with Finish, which handles the
 * padding and gives the verdict on decrypted data. The output buffer belongs to the caller and is
 * filled while the stream is used, so it has to outlive the stream.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/crypto/CipherStream.h"

namespace quorin {
namespace {

// Reads two digits per byte, so "2b7e" gives 0x2b and 0x7e. A single digit left at the end is
// dropped, and text that is not hexadecimal makes std::stoi throw.
Bytes FromHex(std::string_view hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// A key as the game keeps it: the UTF-8 bytes of a text setting.
Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Sixteen bytes, the one length the stream takes for a vector.
const Bytes kZeroIv(16, 0);

// Writes `data` in pieces of `piece` bytes, as an archive arrives.
bool WriteInPieces(CipherStream& stream, const Bytes& data, size_t piece) {
    // The last piece is whatever is left: 80 bytes in pieces of 7 make eleven full pieces and one
    // of 3. Empty data goes straight to Finish. A piece of 0 would never advance.
    for (size_t at = 0; at < data.size(); at += piece) {
        // Stops at the first refused piece without calling Finish; the reason stays in the
        // stream's Error.
        if (!stream.Write(ByteView(data).subspan(at, std::min(piece, data.size() - at)))) return false;
    }
    return stream.Finish();
}

Bytes Encrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    Bytes cipher;
    auto stream = CipherStream::AesCbcEncrypt(key, iv, cipher);
    EXPECT_TRUE(WriteInPieces(stream, plain, 64)) << stream.Error();
    return cipher;
}

// Both texts are hexadecimal. The length of the key, 16, 24 or 32 bytes, chooses between AES-128,
// AES-192 and AES-256.
struct KnownAnswer {
    const char* key;
    const char* cipherBlocks;
};

// The CBC examples of NIST SP 800-38A (F.2.1, F.2.3, F.2.5); the stream adds one block of padding.
TEST(CipherStreamTest, MatchesThePublishedAesCbcExamples) {
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const KnownAnswer answers[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const KnownAnswer& answer : answers) {
        SCOPED_TRACE(answer.key);
        const Bytes key = FromHex(answer.key);
        Bytes cipher = Encrypt(key, iv, plain);
        ASSERT_EQ(cipher.size(), plain.size() + 16);
        // Compares the first 64 bytes only, because the examples have no padding and so no fifth
        // block.
        EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 64), FromHex(answer.cipherBlocks));

        Bytes decrypted;
        auto stream = CipherStream::AesCbcDecrypt(key, iv, decrypted);
        // 7 does not divide 16, so pieces cross block borders and the stream must keep the
        // unfinished part between writes.
        EXPECT_TRUE(WriteInPieces(stream, cipher, 7)) << stream.Error();
        EXPECT_EQ(decrypted, plain);
    }
}

TEST(CipherStreamTest, RoundTripsEveryLengthWrittenInAnyPieces) {
    // The texts are exactly 16, 24 and 32 bytes long; changing a letter is harmless, changing the
    // length is not.
    const char* keys[] = {"sixteen byte key", "twenty-four byte key!!!!", "a key of thirty-two bytes, UTF-8"};
    for (const char* keyText : keys) {
        const Bytes key = TextBytes(keyText);
        // Lengths on both sides of one and two blocks, where padding changes from a few bytes to a
        // whole block.
        for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u}) {
            Bytes plain(length);
            for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 37 + length);
            Bytes cipher = Encrypt(key, kZeroIv, plain);
            // Padding always adds at least one byte: 15 bytes become 16, 16 become 32, and an
            // empty text still gives one block.
            EXPECT_EQ(cipher.size(), (length / 16 + 1) * 16);
            for (size_t piece : {1u, 5u, 16u, 4096u}) {
                SCOPED_TRACE(std::string(keyText) + ", " + std::to_string(length) + " bytes in pieces of " +
                             std::to_string(piece));
                Bytes decrypted = {0xAA};  // the stream appends to what the buffer holds
                auto stream = CipherStream::AesCbcDecrypt(key, kZeroIv, decrypted);
                EXPECT_TRUE(WriteInPieces(stream, cipher, piece)) << stream.Error();
                plain.insert(plain.begin(), 0xAA);
                EXPECT_EQ(decrypted, plain);
                // Takes the extra byte out again, so the next piece size starts from the same
                // plain text.
                plain.erase(plain.begin());
            }
        }
    }
}

TEST(CipherStreamTest, KeysAndVectorsOfTheWrongLengthAreRefusedByLength) {
    for (size_t length : {0u, 1u, 15u, 17u, 20u, 31u, 33u, 64u}) {
        SCOPED_TRACE(length);
        Bytes output = {1, 2, 3};
        // A bad key still gives back a stream, but one that has failed from the start, so the
        // error can be read before any write.
        auto stream = CipherStream::AesCbcDecrypt(Bytes(length, 'k'), kZeroIv, output);
        EXPECT_TRUE(stream.Failed());
        EXPECT_EQ(stream.Error(), "AES key must be 16, 24 or 32 bytes, not " + std::to_string(length));
        EXPECT_FALSE(stream.Write(Bytes(32, 0)));
        EXPECT_FALSE(stream.Finish());
        // The refused stream must leave what the caller already had in the buffer.
        EXPECT_EQ(output, (Bytes{1, 2, 3}));
    }
    for (size_t length : {0u, 8u, 15u, 17u, 32u}) {
        Bytes output;
        // The key is valid here, so the message can only be about the vector.
        auto stream = CipherStream::AesCbcEncrypt(TextBytes("sixteen byte key"), Bytes(length, 0), output);
        EXPECT_EQ(stream.Error(), "AES initialisation vector must be 16 bytes, not " + std::to_string(length));
        EXPECT_FALSE(stream.Write(Bytes(16, 0)));
        EXPECT_TRUE(output.empty());
    }
}

struct DamagedCase {
    const char* name;
    // Takes the cipher text by value, so each case damages its own copy of the intact bytes.
    Bytes (*damage)(Bytes cipher);
    const char* reason;
};

// The archive's bytes as a wrong key, damage or a cut-off download leave them.
TEST(CipherStreamTest, DamagedOrTruncatedDataFailsAtFinishAndLeavesNoPlainText) {
    const Bytes key = TextBytes("sixteen byte key");
    Bytes plain(100);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
    // 100 bytes are padded to seven blocks, 112 bytes, which the sizes in the cases below build
    // on.
    const Bytes cipher = Encrypt(key, kZeroIv, plain);
    const DamagedCase cases[] = {
        {"last byte flipped",
         [](Bytes c) {
             c.back() ^= 0x5A;
             return c;
         },
         "bad padding"},
        {"last block dropped",
         [](Bytes c) {
             // The block that is now last decrypts correctly to plain bytes 80 to 95. Its final
             // byte, 95, is more than 16 and cannot be a padding length.
             c.resize(c.size() - 16);
             return c;
         },
         "bad padding"},
        {"cut inside a block",
         [](Bytes c) {
             // 112 less 5 leaves the 107 bytes named in the message.
             c.resize(c.size() - 5);
             return c;
         },
         "cipher text of 107 bytes is not a whole number of 16-byte blocks"},
        {"one byte", [](Bytes) { return Bytes{7}; }, "cipher text of 1 bytes"},
        {"nothing", [](Bytes) { return Bytes{}; }, "cipher text of 0 bytes"},
    };
    for (const DamagedCase& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        Bytes output = {9};
        auto stream = CipherStream::AesCbcDecrypt(key, kZeroIv, output);
        // Writing succeeds even for broken data, since the total length and the padding are known
        // only at the end. Nothing read from the buffer counts until Finish returns true.
        EXPECT_TRUE(stream.Write(damaged.damage(cipher)));
        EXPECT_FALSE(stream.Finish());
        EXPECT_NE(stream.Error().find(damaged.reason), std::string::npos) << stream.Error();
        // Most cases decrypt several good blocks before the failure, yet the buffer is back to the
        // one byte it started with.
        EXPECT_EQ(output, Bytes{9});
        EXPECT_FALSE(stream.Write(Bytes(16, 0)));
    }

    // A wrong key of the right length reads as bad padding.
    Bytes output;
    // Differs from the right key in the last letter only. With other texts the last byte could by
    // chance decrypt to 1, which is valid padding, so changing the key or the plain text may
    // change this outcome.
    auto stream = CipherStream::AesCbcDecrypt(TextBytes("sixteen byte kez"), kZeroIv, output);
    EXPECT_TRUE(stream.Write(cipher));
    EXPECT_FALSE(stream.Finish());
    EXPECT_EQ(stream.Error(), "bad padding in the last block: a wrong key or damaged data");
    EXPECT_TRUE(output.empty());
}

TEST(CipherStreamTest, TakesNoWritesAfterFinish) {
    Bytes output;
    auto stream = CipherStream::AesCbcEncrypt(TextBytes("sixteen byte key"), kZeroIv, output);
    EXPECT_TRUE(stream.Write(TextBytes("level table")));
    EXPECT_TRUE(stream.Finish());
    // "level table" has 11 bytes, which padding fills up to one block.
    EXPECT_EQ(output.size(), 16u);
    // A second Finish succeeds and adds no second padding block.
    EXPECT_TRUE(stream.Finish());
    EXPECT_FALSE(stream.Write(TextBytes("more")));
    EXPECT_EQ(stream.Error(), "the cipher stream was written after it was finished");
    EXPECT_EQ(output.size(), 16u);
}

}  // namespace
}  // namespace quorin
