// Small parts: format hints and content sniffing, handle tables, the decoded-audio ring, tembrik-play's title
// cutting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "Title.h"
#include "decode/FormatHint.h"
#include "decode/Sniff.h"
#include "engine/SlotTable.h"
#include "mix/PcmRing.h"
#include "mix/Track.h"

namespace tembrik::audio {
namespace {

// Each row pairs a Content-Type header with the format hint expected for it. The second row shows
// that matching ignores case and drops any parameters after ';'. Types that name no audio format,
// and the empty string, give an empty hint.
TEST(FormatHint, ContentTypes) {
    const std::pair<const char*, const char*> table[] = {
        {"audio/mpeg", "mp3"},
        {"Audio/MPEG; charset=x", "mp3"},
        {"audio/aacp", "aac"},
        {"audio/aac", "aac"},
        {"application/ogg", "ogg"},
        {"audio/ogg", "ogg"},
        {"audio/flac", "flac"},
        {"video/x-ms-asf", "asf"},
        {"audio/x-ms-wma", "asf"},
        {"text/html", ""},
        {"", ""},
        {"application/octet-stream", ""},
    };
    for (auto& [type, format] : table)
        EXPECT_EQ(decode::formatForContentType(type), format) << type;
}

// Builds `count` identical frames, each 4 header bytes plus 413 filler bytes (417 in all). A
// sniffer that steps by the frame length the header gives lands on the next header.
std::string mp3Frames(int count) {
    // MPEG-1 layer III, 128 kbit/s, 44100 Hz, no padding: 417 bytes a frame.
    std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\x11');
    std::string out;
    for (int i = 0; i < count; ++i)
        out += frame;
    return out;
}

// The 13-bit frame length is spread over header bytes 3 to 5: its top 2 bits go to byte 3, the
// middle 8 to byte 4 and the low 3 to the top of byte 5. For 371: 371 >> 11 = 0, (371 >> 3) & 0xFF
// = 46, and (371 & 7) << 5 | 0x1F = 0x7F.
std::string adtsFrames(int count, std::size_t length = 371) {
    // AAC LC, 44100 Hz, stereo, no CRC.
    std::string frame = {'\xFF',
                         '\xF1',
                         '\x50',
                         static_cast<char>(0x80 | ((length >> 11) & 3)),
                         static_cast<char>((length >> 3) & 0xFF),
                         static_cast<char>(((length & 7) << 5) | 0x1F),
                         '\xFC'};
    // Pads the 7 header bytes with filler so each frame is exactly `length` bytes long, matching
    // the length written into its header.
    frame.resize(length, '\x22');
    std::string out;
    for (int i = 0; i < count; ++i)
        out += frame;
    return out;
}

// Builds a 10-byte ID3v2 header, then `size` zero bytes, so the whole tag is 10 + size bytes. That
// is why the table expects offset 310 after id3(300) and 50 after id3(40). The size is stored as
// four 7-bit bytes: 300 becomes 0, 0, 2, 44.
std::string id3(std::size_t size) {
    // The explicit length 6 keeps the two zero bytes that a plain literal would cut off.
    std::string tag = std::string("ID3\x04\x00\x00", 6);
    for (int shift : {21, 14, 7, 0})
        tag += static_cast<char>((size >> shift) & 0x7F);
    return tag + std::string(size, '\0');
}

TEST(Sniff, FirstBytesDecideTheFormat) {
    using V = decode::Sniffed::Verdict;
    // A fixed seed makes the noise the same on every run, so the verdict on random bytes can be
    // repeated.
    std::mt19937 rng(1);
    std::string noise(70000, '\0');
    for (auto& ch : noise)
        ch = static_cast<char>(rng());
    // These 123 filler bytes make the expected offsets: 123 for the ADTS stream joined mid-frame,
    // and 4 + 123 = 127 for the lone MP3 header followed by junk.
    const std::string junk(123, '\x42');
    // `complete` says the bytes are the whole body, with nothing more to come. `offset` is where
    // the audio starts, and `what` is the reason given for a NotAudio verdict.
    struct Case {
        const char* name;
        std::string bytes;
        bool complete;
        V verdict;
        const char* format;
        std::size_t offset;
        const char* what;
    };
    // The same lone header gives NeedMore while more bytes may come, but its bad-index twin with
    // `complete` set is NotAudio. FLAC behind an ID3 tag is expected at offset 0, unlike MP3 and
    // ADTS. The 70000 bytes of noise run past the 64 KB its reason names.
    const Case table[] = {
        {"Ogg", std::string("OggS\0\x02", 6) + std::string(20, '\0'), false, V::Audio, "ogg", 0, ""},
        {"FLAC", "fLaC" + std::string(40, '\0'), false, V::Audio, "flac", 0, ""},
        {"ASF", std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) + "x",
         false, V::Audio, "asf", 0, ""},
        {"WAV", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), true, V::Audio, "wav", 0, ""},
        {"Matroska", std::string("\x1A\x45\xDF\xA3\x01\0\0\0\0\0\0\x1F", 12), false, V::Audio, "matroska", 0,
         ""},
        {"MP3", mp3Frames(3), false, V::Audio, "mp3", 0, ""},
        {"MP3 after an ID3 tag", id3(300) + mp3Frames(3), false, V::Audio, "mp3", 310, ""},
        {"FLAC after an ID3 tag", id3(20) + "fLaC" + std::string(40, '\0'), false, V::Audio, "flac", 0, ""},
        {"ADTS joined mid-frame", junk + adtsFrames(3), false, V::Audio, "aac", 123, ""},
        {"ADTS after an ID3 tag", id3(40) + adtsFrames(2), false, V::Audio, "aac", 50, ""},
        {"a lone MP3 header in junk, then frames", std::string("\xFF\xFB\x90\x64", 4) + junk + mp3Frames(2),
         false, V::Audio, "mp3", 127, ""},
        {"one header, the second not here yet", std::string("\xFF\xFB\x90\x64", 4) + std::string(500, 'a'),
         false, V::NeedMore, "", 0, ""},
        {"an ID3 tag still arriving", id3(5000).substr(0, 2000), false, V::NeedMore, "", 0, ""},
        {"bad bit-rate index", std::string("\xFF\xFB\xF0\x64", 4) + std::string(900, 'a'), true, V::NotAudio,
         "", 0, "text"},
        {"a web page", "  <html><body>x</body></html>", true, V::NotAudio, "", 0, "a web page or XML"},
        {"gzip", std::string("\x1F\x8B\x08\x00", 4) + noise.substr(0, 3000), true, V::NotAudio, "", 0,
         "gzip data"},
        {"zeros", std::string(decode::kSniffWindow, '\0'), false, V::NotAudio, "", 0, "zeros"},
        {"random bytes", noise, false, V::NotAudio, "", 0, "no audio frames in the first 64 KB"},
        {"empty", "", true, V::NotAudio, "", 0, "an empty body"},
    };
    // All four results are checked for each row, and the row's name is attached so a failure
    // points to its case.
    for (const auto& c : table) {
        auto sniffed = decode::sniffAudio(c.bytes, c.complete);
        EXPECT_EQ(sniffed.verdict, c.verdict) << c.name;
        EXPECT_EQ(sniffed.format, c.format) << c.name;
        EXPECT_EQ(sniffed.offset, c.offset) << c.name;
        EXPECT_EQ(sniffed.what, c.what) << c.name;
    }
}

// The artist and title are joined with " - " only when both are set; otherwise the one present is
// used. When both are empty the result is an empty string rather than an empty StreamTitle.
TEST(FormatHint, OggCommentsBecomeAStreamTitle) {
    EXPECT_EQ(decode::streamTitleTag("Artist", "Song"), "StreamTitle='Artist - Song';");
    EXPECT_EQ(decode::streamTitleTag("", "Song"), "StreamTitle='Song';");
    EXPECT_EQ(decode::streamTitleTag("Artist", ""), "StreamTitle='Artist';");
    EXPECT_EQ(decode::streamTitleTag("", ""), "");
}

// The constructor's value is ORed into every handle the table gives out. Effects carry the top bit
// and streams do not, so each table rejects the other's handles. Handle 0 never resolves.
TEST(SlotTable, HandlesCarryKindGenerationAndSlot) {
    detail::SlotTable<int> streams(0), effects(0x80000000u);
    auto a = streams.add(std::make_shared<int>(1));
    auto e = effects.add(std::make_shared<int>(2));
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a & 0x80000000u, 0u);
    EXPECT_EQ(e & 0x80000000u, 0x80000000u);
    EXPECT_EQ(streams.get(e), nullptr); // an effect handle is no stream
    EXPECT_EQ(effects.get(a), nullptr);
    EXPECT_EQ(*streams.get(a), 1);
    EXPECT_EQ(streams.get(0), nullptr);
    // remove hands back the removed object. After that the handle is stale for both get and a
    // second remove.
    EXPECT_EQ(*streams.remove(a), 1);
    EXPECT_EQ(streams.get(a), nullptr);    // stale
    EXPECT_EQ(streams.remove(a), nullptr); // freeing twice does nothing
}

// Two hundred add/remove cycles on one table: every old handle must stay dead, and no handle value
// may repeat.
TEST(SlotTable, AReusedSlotGetsANewGeneration) {
    detail::SlotTable<int> t(0);
    std::vector<std::uint32_t> old;
    for (int i = 0; i < 200; ++i) {
        auto h = t.add(std::make_shared<int>(i));
        old.push_back(h);
        t.remove(h);
    }
    for (auto h : old)
        EXPECT_EQ(t.get(h), nullptr);
    // Slots are reused only after many frees, and then with another generation.
    std::set<std::uint32_t> unique(old.begin(), old.end());
    EXPECT_EQ(unique.size(), old.size());
}

// Once kMaxSlots adds have all succeeded, one more returns 0, the same value as the handle that
// never resolves.
TEST(SlotTable, FullTableGivesZero) {
    detail::SlotTable<int> t(0);
    for (std::uint32_t i = 0; i < detail::SlotTable<int>::kMaxSlots; ++i)
        ASSERT_NE(t.add(std::make_shared<int>(0)), 0u);
    EXPECT_EQ(t.add(std::make_shared<int>(0)), 0u);
}

// The ring holds 5 stereo frames, and the paired values in `in` make each frame's left sample its
// number. Writing 4 and reading 3 leaves one frame, so out[4] is the third frame's left sample, 3.
// Writing 4 more fills all 5 slots and wraps past the end.
TEST(PcmRing, WrapsAroundAndKeepsOrder) {
    mix::PcmRing ring(5);
    float in[8] = {1, 1, 2, 2, 3, 3, 4, 4};
    EXPECT_EQ(ring.write(in, 4), 4u);
    float out[8] = {};
    EXPECT_EQ(ring.read(out, 3), 3u);
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(ring.write(in, 4), 4u); // wraps
    EXPECT_EQ(ring.space(), 0u);
    EXPECT_EQ(ring.write(in, 1), 0u); // full
    EXPECT_EQ(ring.read(out, 4), 4u); // 4, then 1, 2, 3
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[6], 3);
}

// A capacity of 333 with blocks of 64 and 100 moves the wrap point around from pass to pass. Each
// frame's samples hold its index, so the reader can check order.
TEST(PcmRing, OneWriterOneReaderConcurrently) {
    mix::PcmRing ring(333);
    constexpr int kFrames = 200000;
    std::thread writer([&] {
        int next = 0;
        float block[2 * 64];
        while (next < kFrames) {
            int n = std::min(64, kFrames - next);
            for (int i = 0; i < n; ++i)
                block[2 * i] = block[2 * i + 1] = static_cast<float>(next + i);
            // When the ring is full, write takes fewer than n. `next` advances only by what was
            // taken and the next pass rebuilds the block from there, so no frame is skipped or
            // repeated.
            next += static_cast<int>(ring.write(block, static_cast<std::size_t>(n)));
        }
    });
    int expected = 0;
    float block[2 * 100];
    while (expected < kFrames) {
        // A read may return anywhere from 0 to 100 frames; on 0 the loop simply tries again.
        auto n = ring.read(block, 100);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(block[2 * i], static_cast<float>(expected++));
    }
    writer.join();
}

// The decode thread fills the ring and sleeps until the output's reads take it below the mark:
// every frame arrives in order (a lost wake-up would stall it), each wake-up finds the ring below
// the mark, and the refills come in bursts, not one per block read.
TEST(Track, TheDecoderSleepsUntilTheOutputDrainsTheRingBelowTheMark) {
    // With a 1000-frame ring the refill mark is 400, which is where the 601 in the sleep bound
    // comes from.
    mix::Track track(1000);
    ASSERT_EQ(track.refillBelow, 400u);
    constexpr int kFrames = 300000;
    std::atomic<bool> stop{false};
    int sleeps = 0, wokenAbove = 0; // writer thread until joined
    std::thread writer([&] {
        int next = 0;
        float block[2 * 256];
        while (next < kFrames && !stop) {
            const int n = std::min(256, kFrames - next);
            for (int i = 0; i < n; ++i)
                block[2 * i] = block[2 * i + 1] = static_cast<float>(next + i);
            int done = 0;
            while (done < n && !stop) {
                done +=
                    static_cast<int>(track.ring.write(block + 2 * done, static_cast<std::size_t>(n - done)));
                // A short write means the ring is full; that is counted as one sleep before the
                // writer waits for the reader.
                if (done < n) {
                    ++sleeps;
                    // The predicate returns `stop`, so the wakeDecoder at the end releases a
                    // writer that is asleep here.
                    track.sleepUntilRefill([&] { return stop.load(); });
                    if (!stop && track.ring.available() >= track.refillBelow)
                        ++wokenAbove; // only the reader moves the level meanwhile, and only down
                }
            }
            next += n;
        }
    });
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> blockSize(1, 300);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int expected = 0;
    bool inOrder = true;
    float block[2 * 300];
    // The deadline bounds the loop, so a decoder that is never woken fails the test instead of
    // hanging it.
    while (inOrder && expected < kFrames && std::chrono::steady_clock::now() < deadline) {
        // Random block sizes from 1 to 300 drain the ring unevenly, as an output would.
        const std::size_t n = track.readRing(block, blockSize(random));
        for (std::size_t i = 0; i < n && inOrder; ++i)
            inOrder = block[2 * i] == static_cast<float>(expected++);
        if (n == 0)
            std::this_thread::yield();
    }
    // The writer is stopped and joined before any assertion: a failure must not leave it running.
    stop = true;
    track.wakeDecoder();
    writer.join();
    ASSERT_TRUE(inOrder) << "frame " << expected - 1 << " out of order";
    EXPECT_EQ(expected, kFrames) << "the decode thread was never woken";
    EXPECT_EQ(wokenAbove, 0);
    // Between two sleeps the reader took the ring from full to below the mark: 601 frames at least.
    EXPECT_LE(sleeps, kFrames / 601 + 1);
    EXPECT_GT(sleeps, 0);
}

// The title runs from just after "StreamTitle='" to the next "';", not to the first quote, so
// "AB;C" and "It's" keep their inner characters. The field may come after others. Text without
// StreamTitle gives nullopt.
TEST(PlayTitle, CutBetweenStreamTitleAndTheNextQuoteSemicolon) {
    using play::cutTitle;
    EXPECT_EQ(cutTitle("StreamTitle='Artist - Song';StreamUrl='';"), "Artist - Song");
    EXPECT_EQ(cutTitle("StreamTitle='';"), "");
    EXPECT_EQ(cutTitle("StreamTitle='AB;C';"), "AB;C");
    EXPECT_EQ(cutTitle("StreamUrl='x';StreamTitle='Song';"), "Song");
    // With no closing "';", everything after the opening quote is returned, including the final
    // quote.
    EXPECT_EQ(cutTitle("StreamTitle='Song'"), "Song'");
    EXPECT_EQ(cutTitle("StreamTitle='It's';"), "It's");
    EXPECT_EQ(cutTitle("StreamUrl='x';"), std::nullopt);
}

// Text that is valid UTF-8 passes through unchanged; anything else is converted from Windows-1251
// byte by byte.
TEST(PlayTitle, Utf8StaysOtherTextIsWindows1251) {
    using play::toUtf8;
    EXPECT_EQ(toUtf8("plain ASCII"), "plain ASCII");
    EXPECT_EQ(toUtf8("\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"),
              "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE");                             // "Кино" in UTF-8
    EXPECT_EQ(toUtf8("\xCA\xE8\xED\xEE"), "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE"); // "Кино" in 1251
    EXPECT_EQ(toUtf8("\xB8\xA8"), "\xD1\x91\xD0\x81");                         // "ёЁ"
    EXPECT_EQ(toUtf8("\x96 \x85"), "\xE2\x80\x93 \xE2\x80\xA6");               // en dash, ellipsis
    EXPECT_EQ(toUtf8("\xC0\x80"), "\xD0\x90\xD0\x82"); // an overlong UTF-8 form is not UTF-8: read as 1251
}

// CR, LF and tab each become one space, so "\r\n" turns into two spaces. Other C0 controls, DEL
// and UTF-8-encoded C1 controls become U+FFFD. Other non-ASCII UTF-8, such as a no-break space, is
// kept.
TEST(PlayTitle, EventTextHasNoControlCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> table[] = {
        {"Song\r\nfailed forged", "Song  failed forged"},
        {"a\tb\nc\rd", "a b c d"},
        {"\x1B[2Jred\x07", fffd + "[2Jred" + fffd},
        {std::string("nul\0x", 5), "nul" + fffd + "x"},
        {"del\x7F", "del" + fffd},
        {"c1 \xC2\x9B"
         "31m \xC2\x85",
         "c1 " + fffd + "31m " + fffd}, // CSI and NEL as UTF-8
        {"\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE \xC2\xA0\xC2\xBB ok",
         "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE \xC2\xA0\xC2\xBB ok"},
    };
    for (const auto& [in, out] : table)
        EXPECT_EQ(play::eventText(in), out) << in;
}

} // namespace
} // namespace tembrik::audio
