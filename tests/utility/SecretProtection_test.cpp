#include "utility/crypto/SecretProtection.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

TEST(SecretProtection, SealedValueOpensAndHidesTheSecret)
{
    const std::string secrets[] = {"p", "pässwörd with blanks", std::string(300, 'x'), std::string("a\0b", 3)};
    for (const std::string& secret : secrets) {
        std::string stored = ProtectSecret(secret);
        EXPECT_TRUE(IsProtectedSecret(stored));
        // A secret of a letter or two turns up in random Base64 text by chance.
        if (secret.size() >= 8) {
            EXPECT_EQ(stored.find(secret), std::string::npos);
        }
        EXPECT_EQ(UnprotectSecret(stored), secret);
    }
    // A fresh nonce each time: the same password never stores the same text twice.
    EXPECT_NE(ProtectSecret("same"), ProtectSecret("same"));
    EXPECT_EQ(ProtectSecret(""), "");
}

TEST(SecretProtection, ClearValuesOfOlderVersionsReadAsTheyAre)
{
    EXPECT_EQ(UnprotectSecret("plain secret"), "plain secret");
    EXPECT_EQ(UnprotectSecret(""), "");
}

TEST(SecretProtection, DamagedOrForeignValuesReadAsMissing)
{
    std::string stored = ProtectSecret("secret");
    std::string flipped = stored;
    // A character from the middle always carries six bits of data; one next to the "=" padding
    // may carry only padding bits, which decoding ignores.
    std::size_t middle = flipped.size() / 2;
    flipped[middle] = flipped[middle] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UnprotectSecret(flipped), std::nullopt);
    EXPECT_EQ(UnprotectSecret("enc:v1:not base64!"), std::nullopt);
    EXPECT_EQ(UnprotectSecret("enc:v1:"), std::nullopt);
    EXPECT_EQ(UnprotectSecret("enc:v1:QUJD"), std::nullopt);

    // Another user's key (a data folder restored elsewhere) cannot open it.
    std::filesystem::path other = testsupport::MakeScratchFolder("other-user");
    std::string original = std::getenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", other.c_str(), 1);
    EXPECT_EQ(UnprotectSecret(stored), std::nullopt);
    setenv("XDG_CONFIG_HOME", original.c_str(), 1);
    EXPECT_EQ(UnprotectSecret(stored), "secret");
}

TEST(SecretProtection, KeyFileIsPrivateAndOutsideTheDataFolder)
{
    ProtectSecret("x");
    std::filesystem::path key = GetSecretKeyFolder() / "secret.key";
    struct stat info {};
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    EXPECT_EQ(key.string().find(testsupport::DataFolder().string()), std::string::npos);
}

} // namespace
