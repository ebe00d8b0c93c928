/*
 * Tests the platform text layer: Windows-1251 conversion, checked against known byte values and
 * against glibc's iconv over every byte and every Unicode scalar value, and the text-file helpers
 * that read lines, write with CRLF, replace through a companion file, append, and refuse to write
 * through symbolic links. Each fixture test gets its own temporary directory, cleared and made in
 * SetUp and removed in TearDown. The file tests build inputs with putBytes and check results with
 * bytesOf, both in binary mode, so the exact bytes on disk are compared.
 */
#include "tembrik/platform/TextFile.h"
#include "tembrik/platform/Cp1251.h"
#include "tembrik/platform/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tembrik::platform;

namespace {

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and tests apart; remove_all first
        // clears anything a crashed run left behind.
        dir_ = fs::temp_directory_path() / ("tembrik-text-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path file(const char* name) const { return dir_ / name; }
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are on
    // disk before the code under test opens the file.
    void putBytes(const fs::path& p, const std::string& bytes) const {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string bytesOf(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

} // namespace

TEST(Cp1251, CyrillicRoundTripAndBytes) {
    const std::string utf8 = "Тембрик Zedu: Ёлка №1 «радио»";
    const std::string bytes = utf8ToCp1251(utf8);
    // One byte a character: "Т" is 0xD2, "Ё" 0xA8, "№" 0xB9, "«" 0xAB in Windows-1251.
    EXPECT_EQ(bytes.size(), 29u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xD2);
    EXPECT_NE(bytes.find('\xA8'), std::string::npos);
    EXPECT_NE(bytes.find('\xB9'), std::string::npos);
    EXPECT_EQ(cp1251ToUtf8(bytes), utf8);
}

// Each bad input turns into a single '?' and the following 'z' still converts, so one bad spot
// costs one character and no more.
TEST(Cp1251, UnmappableAndBrokenInputDoesNotLoseTheRest) {
    EXPECT_EQ(utf8ToCp1251("a\xE2\x82\xACz"), "a\x88z"); // euro sign exists in 1251
    EXPECT_EQ(utf8ToCp1251("a中z"), "a?z");              // no CJK in 1251
    EXPECT_EQ(utf8ToCp1251("a\xC3z"), "a?z");            // truncated UTF-8 sequence
    EXPECT_EQ(utf8ToCp1251("ab\xE2\x82"), "ab?");        // cut at the very end
    EXPECT_EQ(cp1251ToUtf8("x\x98y"), "x\xEF\xBF\xBDy"); // the one undefined byte
}

namespace {

// glibc's iconv, as the program converted before it had a table of its own: the reference the
// stored files and their readers were made with. An input it stops at gets the same replacement
// the program gives, and the conversion goes on after it.
std::string SystemConversion(std::string_view input, const char* to, const char* from, const std::string& bad,
                             bool fromUtf8) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    char* in = const_cast<char*>(input.data());
    std::size_t left = input.size();
    // The output goes through a 64-byte buffer; E2BIG only means the buffer filled, so what was
    // produced is appended and the loop goes on.
    while (left > 0) {
        char buffer[64];
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // Any other error means iconv stopped at bad input at *in: the replacement is added and
        // the bad bytes are skipped by hand.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += bad;
            std::size_t used = 1;
            if (fromUtf8) {
                const auto b = static_cast<unsigned char>(*in);
                // The skip length comes from the lead byte (0xF0 and up gives 4, 0xE0 gives 3,
                // 0xC0 gives 2, else 1), capped by what is left and cut at the first byte that is
                // not 10xxxxxx. For "\xE2\x82z" the lead gives 3, but 'z' is no continuation byte,
                // so 2 bytes are skipped and 'z' converts next.
                used = std::min<std::size_t>(b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1, left);
                for (std::size_t i = 1; i < used; ++i)
                    if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
                        used = i;
                        break;
                    }
            }
            in += used;
            left -= used;
            // The state is reset so a half-read sequence cannot carry over past the skipped bytes.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// Encodes one code point with no checks; the caller skips surrogates. For U+0401 the two-byte
// branch gives 0xC0|0x10 and 0x80|0x01, that is D0 81.
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace

// ASSERT stops at the first mismatch instead of flooding the output across the million code
// points. Each character sits between 'a' and 'z', so a replacement that swallows a neighbour
// shows up as a mismatch.
TEST(Cp1251, EveryByteAndEveryCharacterConvertAsTheSystemsConversionDoes) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        ASSERT_EQ(cp1251ToUtf8(one), SystemConversion(one, "UTF-8", "WINDOWS-1251", "\xEF\xBF\xBD", false))
            << "byte " << b;
    }
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string text = "a" + Utf8Of(c) + "z";
        ASSERT_TRUE(isValidUtf8(text)) << "U+" << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(utf8ToCp1251(text), SystemConversion(text, "WINDOWS-1251", "UTF-8", "?", true))
            << "U+" << std::hex << static_cast<unsigned>(c);
    }
    // Malformed UTF-8: overlong forms, surrogates, past U+10FFFF, bytes that never lead, sequences
    // cut short in the middle and at the end, a lead byte followed by a character.
    for (const char* broken :
         {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xED\xA0\x80",
          "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xFE", "\x80", "\xBF\xBF", "\xD0",
          "\xE2\x82", "\xF0\x9F\x98", "\xD0\xD0\x9F", "\xE2\x82z\xD0\x9F", "\xF0\x9F\x98\x80\xE2"}) {
        EXPECT_FALSE(isValidUtf8(broken)) << ::testing::PrintToString(std::string(broken));
        // Each broken sequence is checked alone and between two letters, so both a cut at the very
        // end and the resynchronisation afterwards are compared.
        for (const std::string& text : {std::string(broken), "a" + std::string(broken) + "z"})
            EXPECT_EQ(utf8ToCp1251(text), SystemConversion(text, "WINDOWS-1251", "UTF-8", "?", true))
                << ::testing::PrintToString(text);
    }
}

TEST_F(TextFileTest, WritesCp1251WithCrLfAndTruncates) {
    const auto p = file("config.txt");
    // The 100 bytes already in the file show that writing truncates; the expected bytes then show
    // that every line, the last and the empty one included, ends in CRLF.
    putBytes(p, std::string(100, 'x'));
    writeTextFile(p, {"Радио", "", "3"});
    EXPECT_EQ(bytesOf(p), "\xD0\xE0\xE4\xE8\xEE\r\n\r\n3\r\n");
}

TEST_F(TextFileTest, ReadsByPositionWhateverTheLineEnds) {
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        bool lastEnded;
    } cases[] = {
        {"crlf", "one\r\ntwo\r\n", {"one", "two"}, true},
        {"lf", "one\ntwo\n", {"one", "two"}, true},
        {"mixed, no final end", "one\r\n\ntwo", {"one", "", "two"}, false},
        {"cp1251", "\xC4\xE0\r\n", {"Да"}, true},
        {"empty file", "", {}, true},
        {"blank lines", "\r\n\r\n", {"", ""}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = file("lines.txt");
        putBytes(p, c.bytes);
        const TextLines t = TextLines::read(p);
        EXPECT_EQ(t.all(), c.lines);
        EXPECT_EQ(t.lastLineEnded(), c.lastEnded);
        // An index equal to the line count, or far beyond it, reads as an empty string instead of
        // failing.
        EXPECT_EQ(t.line(c.lines.size()), "");
        EXPECT_EQ(t.line(1000), "");
    }
}

TEST_F(TextFileTest, ErrorsCarryTheRunTimeTexts) {
    // Returns the text of a thrown FileError, or "no error" when the call returns normally.
    auto messageOf = [](auto&& f) -> std::string {
        try {
            f();
        } catch (const FileError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(messageOf([&] { TextLines::read(file("absent.txt")); }), "File not found");
    // A directory standing at the file's path is reported as access denied for both reading and
    // writing; a missing parent directory is reported as not found.
    fs::create_directory(file("proxy.txt"));
    EXPECT_EQ(messageOf([&] { TextLines::read(file("proxy.txt")); }), "File access denied");
    EXPECT_EQ(messageOf([&] { writeTextFile(file("proxy.txt"), {"x"}); }), "File access denied");
    EXPECT_EQ(messageOf([&] { writeTextFile(file("no/such/dir.txt"), {"x"}); }), "File not found");
}

TEST_F(TextFileTest, ReplaceKeepsTheOldFileWhenWritingFails) {
    const auto p = file("favs.txt");
    writeTextFile(p, {"3", "8"});
    replaceTextFile(p, {"3"});
    EXPECT_EQ(bytesOf(p), "3\r\n");
    // A directory where the companion file must go makes the write fail before the rename.
    fs::create_directory(file("favs.txt.new"));
    EXPECT_THROW(replaceTextFile(p, {"5"}), FileError);
    // The failed replace threw and left the earlier content in place.
    EXPECT_EQ(bytesOf(p), "3\r\n");
}

TEST_F(TextFileTest, AppendStartsANewLineAfterAnUnendedLast) {
    const auto p = file("favs.txt");
    // Appending to a file that does not exist creates it; afterwards the unended "8" gets its CRLF
    // before "5" is added.
    appendTextLines(p, {"3"});
    EXPECT_EQ(bytesOf(p), "3\r\n");
    putBytes(p, "3\r\n8");
    appendTextLines(p, {"5"});
    EXPECT_EQ(bytesOf(p), "3\r\n8\r\n5\r\n");
    EXPECT_EQ(TextLines::read(p).all(), (std::vector<std::string>{"3", "8", "5"}));
}

// A link planted in the program directory is never written through, whether its target exists or
// not: the writers that append or truncate refuse it, a replacement replaces the link itself.
TEST_F(TextFileTest, ALinkWhereTheProgramWritesIsNeverWrittenThrough) {
    const struct {
        const char* name;
        const char* link;
        // Each writer gets the directory and writes into it. Refused cases must throw "File access
        // denied" and leave the link in place; the others must put a regular file where the link
        // was.
        void (*write)(const fs::path& dir);
        bool refused;
    } cases[] = {
        {"append", "favs.txt", [](const fs::path& d) { appendTextLines(d / "favs.txt", {"7"}); }, true},
        {"truncate", "favs2.txt", [](const fs::path& d) { writeTextFile(d / "favs2.txt", {"7"}); }, true},
        {"replace", "config.txt", [](const fs::path& d) { replaceTextFile(d / "config.txt", {"7"}); }, false},
        {"replace's companion", "config.txt.new",
         [](const fs::path& d) { replaceTextFile(d / "config.txt", {"7"}); }, false},
    };
    const fs::path outside = file("outside");
    fs::create_directory(outside);
    const fs::path target = outside / "precious.txt";
    for (const auto& c : cases) {
        // Each case runs against a link to an existing target and against a dangling one; the
        // target is removed first, so the dangling link points at nothing.
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dangling ? ", dangling link" : ""));
            fs::remove(target);
            if (!dangling)
                putBytes(target, "precious\r\n");
            fs::create_symlink(target, file(c.link));
            if (c.refused) {
                try {
                    c.write(dir_);
                    ADD_FAILURE() << "the link was written through";
                } catch (const FileError& e) {
                    EXPECT_STREQ(e.what(), "File access denied");
                }
                EXPECT_TRUE(fs::is_symlink(file(c.link)));
            } else {
                EXPECT_NO_THROW(c.write(dir_));
                // Whichever of the two names was the link, config.txt ends up as a plain file with
                // the new line and the companion is gone.
                EXPECT_FALSE(fs::is_symlink(file("config.txt")));
                EXPECT_EQ(bytesOf(file("config.txt")), "7\r\n");
                EXPECT_FALSE(fs::exists(fs::symlink_status(file("config.txt.new"))));
            }
            // The target outside is neither created nor changed by any writer.
            EXPECT_EQ(fs::exists(target), !dangling);
            if (!dangling) {
                EXPECT_EQ(bytesOf(target), "precious\r\n");
            }
            // The link and config.txt are removed so the next round can create the link again,
            // which create_symlink would refuse over an existing name.
            fs::remove(file(c.link));
            fs::remove(file("config.txt"));
        }
    }
}
