/*
 * Compares checksums, Base64, digests and triple DES with published values and with the openssl
 * command. Inputs come from a seeded generator, go to openssl through a file and are compared with
 * what it prints. The encryption helper also decrypts what it made, so each ciphertext it returns
 * has been tried in both directions. Many buffers start out full of question marks, so that a byte
 * written too far shows up.
 */
#include "../PrintCapture.h"
#include "qxsdk/utils/Base64.h"
#include "qxsdk/utils/Crc.h"
#include "qxsdk/utils/Digest.h"
#include "qxsdk/utils/TripleDes.h"
#include "support/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Korva::Utils;
using std::string;

namespace {

uint8_t* bytesOf(const string& text)
{
    return reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
}

// The count is also the seed, so calls with equal counts give equal bytes: in the openssl
// comparison of triple DES, the 8-byte key is the same as the iv.
string randomBytes(size_t count)
{
    std::mt19937 random(count);
    string bytes(count, '\0');
    std::ranges::generate(bytes, [&] { return static_cast<char>(random()); });
    return bytes;
}

string hexOf(const string& bytes)
{
    string text;
    for (const unsigned char byte : bytes)
        text += {"0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 15]};
    return text;
}

string openssl(const string& arguments, const string& input)
{
    writeFile("input", input);
    return runCommand("openssl " + arguments + " < input").output;
}

string encrypted(const string& key, string data, CTripleDes::BlockType type = CTripleDes::blockType8,
                 const string& iv = "")
{
    CTripleDes cipher(bytesOf(key), key.size(), type, iv.empty() ? nullptr : bytesOf(iv));
    string result(data.size(), '\0');
    EXPECT_TRUE(cipher.encrypt(bytesOf(result), bytesOf(data), data.size()));
    // The same cipher object decrypts in place, so with an iv the chaining has to start from that
    // iv again rather than go on from the last block.
    string inPlace = result;
    EXPECT_TRUE(cipher.decrypt(bytesOf(inPlace), bytesOf(inPlace), inPlace.size()));
    EXPECT_EQ(inPlace, data);
    return result;
}

} // namespace

TEST(Crc, GivesThePublishedCheckValuesAndContinues)
{
    const string digits = "123456789";
    const uint8_t* data = bytesOf(digits);
    EXPECT_EQ(crc32(data, 9), 0xCBF43926);
    // The CRC of the first four digits serves as the start for the other five.
    EXPECT_EQ(crc32(crc32(data, 4), data + 4, 5), 0xCBF43926);
    EXPECT_EQ(crc32(nullptr, 0), 0);
    EXPECT_EQ(crc16(0, data, 9), 0xBB3D);
    EXPECT_EQ(crc16(0xFFFF, data, 9), 0x4B37);
}

TEST(Base64, AgreesWithOpensslAndStopsAtTheFirstStranger)
{
    for (const int size : {0, 1, 2, 3, 1000}) {
        const string data = randomBytes(size);
        // The length includes the terminator: one byte of data needs four characters and a zero,
        // which makes 5.
        string text(base64EncodeLen(size), '?');
        EXPECT_EQ(base64Encode(text.data(), data.data(), size), text.size());
        EXPECT_EQ(text, openssl("base64 -A", data) + '\0');

        string decoded(base64DecodeLen(text.c_str()), '?');
        EXPECT_EQ(base64Decode(decoded.data(), text.c_str()), size);
        EXPECT_EQ(decoded.substr(0, size + 1), data + '\0');
    }
    char out[8];
    // Zm9v gives foo; the Y after it holds only six bits, so nothing more is written when 0xFF
    // ends the text.
    EXPECT_EQ(base64Decode(out, "Zm9vY\xFFmFy"), 3);
    EXPECT_STREQ(out, "foo");
}

TEST(Digest, GivesThePublishedValuesAndWritesNoMoreThanAsked)
{
    const string abc = "abc";
    CMd5 md5;
    string text(33, '?');
    md5.hex(text.data());
    EXPECT_EQ(text, "d41d8cd98f00b204e9800998ecf8427e?");
    md5.update(bytesOf(abc), 2);
    md5.init();
    md5.update(bytesOf(abc), 3);
    md5.hex(text.data());
    EXPECT_EQ(text, "900150983cd24fb0d6963f7d28e17f72?");

    CSha1 sha1;
    sha1.update(bytesOf(abc), 3);
    const string digits = "a9993e364706816aba3e25717850c26c9cd0d89d";
    // One update serves all these results. Size 5 gives a9993, 40 leaves out the terminator, 41
    // includes it, and 42 must leave the last byte alone.
    for (const size_t size : {5, 40, 41, 42}) {
        text.assign(42, '?');
        sha1.hex(text.data(), size);
        EXPECT_EQ(text, ((digits + '\0').substr(0, size) + string(42, '?')).substr(0, 42));
    }
    text = "???";
    sha1.final(bytesOf(text), 2);
    EXPECT_EQ(text, "\xA9\x99?");
}

TEST(Digest, AgreesWithOpensslAroundTheEndOfABlock)
{
    // The same objects throughout: an update after a result starts anew.
    CMd5 md5;
    CSha1 sha1;
    // Padding takes at least 9 bytes, so 55 still fits one block of 64 and 56 needs a second.
    for (const size_t size : {55, 56, 63, 64, 65, 100000}) {
        const string data = randomBytes(size);
        for (size_t done = 0; done < size; done += 37) {
            md5.update(bytesOf(data) + done, std::min<size_t>(37, size - done));
            sha1.update(bytesOf(data) + done, std::min<size_t>(37, size - done));
        }
        string digest(16, '\0');
        md5.final(bytesOf(digest));
        EXPECT_EQ(digest, openssl("md5 -binary", data)) << size;
        digest.resize(20);
        sha1.final(bytesOf(digest), 20);
        EXPECT_EQ(digest, openssl("sha1 -binary", data)) << size;
    }
}

TEST(TripleDes, AgreesWithThePublishedExampleAndOpenssl)
{
    EXPECT_EQ(hexOf(encrypted("\x01\x23\x45\x67\x89\xAB\xCD\xEF", "Now is t")), "3fa40e8a984d4815");

    const string data = randomBytes(4096);
    const string iv = randomBytes(8);
    for (const size_t length : {5, 8, 11, 16, 17, 24, 30}) {
        const string key = randomBytes(length);
        // Keys are filled with zeros to 8, 16 or 24 bytes and cut after 24. The next line repeats
        // the short ones, so 8 bytes K become K K K, and 16 bytes K1 K2 become K1 K2 K1.
        const string padded = (key + string(24, '\0')).substr(0, length <= 8 ? 8 : length <= 16 ? 16 : 24);
        const string options = " -nopad -K " + hexOf((padded + padded + padded).substr(0, 24));
        EXPECT_EQ(encrypted(key, data), openssl("enc -des-ede3" + options, data)) << length;
        EXPECT_EQ(encrypted(key, data, CTripleDes::blockType8, iv),
                  openssl("enc -des-ede3-cbc -iv " + hexOf(iv) + options, data))
            << length;
    }
}

TEST(TripleDes, TheWideBlockExchangesItsInnerHalvesBetweenTheStages)
{
    const string key = randomBytes(24);
    const string data = randomBytes(16);
    const auto exchanged = [](string block) {
        // Swaps bytes 4 to 7 with bytes 8 to 11, the inner halves of two 8-byte blocks.
        std::rotate(block.begin() + 4, block.begin() + 8, block.begin() + 12);
        return block;
    };
    string middle = exchanged(encrypted(key.substr(0, 8), data));
    CTripleDes(bytesOf(key) + 8, 8).decrypt(bytesOf(middle), bytesOf(middle), 16);
    const string expected = encrypted(key.substr(16), exchanged(middle));

    EXPECT_EQ(encrypted(key, data, CTripleDes::blockType16), expected);
    // With the data as the iv, zeros become the data.
    EXPECT_EQ(encrypted(key, string(32, '\0'), CTripleDes::blockType16, data),
              expected + encrypted(key, expected, CTripleDes::blockType16));
}

TEST(TripleDes, FailsForAPartialBlockOrAnEmptyKey)
{
    PrintCapture log;
    const string key = randomBytes(16);
    const string data = randomBytes(20);
    string out(20, '?');
    EXPECT_FALSE(CTripleDes(bytesOf(key), 0).encrypt(bytesOf(out), bytesOf(data), 16));
    EXPECT_FALSE(CTripleDes(bytesOf(key), 16).encrypt(bytesOf(out), bytesOf(data), 20));
    // The call fails yet encrypts the two whole blocks; the last four bytes stay untouched.
    EXPECT_EQ(out, encrypted(key, data.substr(0, 16)) + "????");
    EXPECT_NE(log.take().find("size(20), real_size(16)"), string::npos);
}
