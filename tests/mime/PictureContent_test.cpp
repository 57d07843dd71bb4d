#include "mime/PictureContent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

TEST(PictureContent, ThePictureTypeComesFromTheBytesNotTheName)
{
    const struct {
        const char* what;
        std::string bytes;
        std::optional<std::string> type;
    } cases[] = {
        {"PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
        {"GIF 87", "GIF87a\x01\0\x01\0"s, "image/gif"},
        {"GIF 89", "GIF89a\x01\0\x01\0"s, "image/gif"},
        {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        {"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        {"BMP", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, "image/bmp"},
        {"ICO", "\0\0\x01\0\x01\0\x10\x10"s, "image/x-icon"},
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"SVG after a declaration and BOM",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- x -->\n<SVG>", "image/svg+xml"},
        {"a private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n", std::nullopt},
        {"text starting with BM", "BMW service notes, 14 May 2024", std::nullopt},
        {"a RIFF that is no WebP", "RIFF\x24\0\0\0WAVEfmt "s, std::nullopt},
        {"an icon header without images", "\0\0\x01\0\0\0"s, std::nullopt},
        {"a cursor, not an icon", "\0\0\x02\0\x01\0"s, std::nullopt},
        {"text that mentions <svg>", "notes about <svg> tags", std::nullopt},
        {"an HTML page", "<html><body>hi</body></html>", std::nullopt},
        {"SVG markup with a NUL", "<svg>\0</svg>"s, std::nullopt},
        {"SVG markup that is no UTF-8", "<svg>\xE4</svg>", std::nullopt},
        {"a short PNG signature", "\x89PN", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureMimeTypeOfContent(c.bytes), c.type) << c.what;
}

TEST(PictureContent, AnSvgHeadCutInsideACharacterIsStillText)
{
    const std::string head = "<svg><title>\xC3\xA4\xC3"; // "ä" and the first byte of another
    EXPECT_EQ(PictureMimeTypeOfContent(head, true), "image/svg+xml");
    EXPECT_EQ(PictureMimeTypeOfContent(head, false), std::nullopt) << "the whole file must be text";
}

TEST(PictureContent, TextIsUtf8WithoutNulBytes)
{
    EXPECT_TRUE(IsTextContent("body { color: navy; }"));
    EXPECT_TRUE(IsTextContent("p::after { content: \"\xC3\xA4\"; }"));
    EXPECT_TRUE(IsTextContent(""));
    EXPECT_FALSE(IsTextContent("body\0{}"s));
    EXPECT_FALSE(IsTextContent("p { content: \"\xE4\"; }"));
    EXPECT_FALSE(IsTextContent("\x89PNG\r\n\x1a\n"));
}

} // namespace
