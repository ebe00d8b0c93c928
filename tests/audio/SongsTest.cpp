// Song recording's parts on their own: file names from titles, the ID3v2 tag, Ogg pages and comment
// headers, and the recorder fed by hand with MPEG frames and titles at chosen bytes, or with chained Ogg
// links made by ffmpeg (the engine's part is in EngineSongsTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "../ui/FileSizeLimit.h"
#include "songs/Id3Tag.h"
#include "songs/OggPages.h"
#include "songs/SongName.h"
#include "songs/SongRecorder.h"
#include "support/AudioHelpers.h"

namespace tembrik::audio::songs {
namespace {

namespace fs = std::filesystem;

TEST(SongName, TitlesBecomeNamesEveryFileSystemTakes) {
    const struct {
        const char* title;
        const char* stem;
    } cases[] = {
        {"Artist - Song", "Artist - Song"},
        {"AC/DC - Back in Black", "AC_DC - Back in Black"},
        {"What? \"Why\" <How> | Who: *", "What_ _Why_ _How_ _ Who_ _"},
        {"back\\slash", "back_slash"},
        {"tab\there\nnewline\x7F", "tab_here_newline_"},
        {"  ...hidden? no. ", "hidden_ no"},
        {"..", "_"},
        {"   ", "_"},
        {"", "_"},
        {"Кино - Группа крови", "Кино - Группа крови"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(songFileStem(c.title), c.stem) << c.title;
}

TEST(SongName, AnOverlongTitleIsCutAtACharacterBoundary) {
    std::string title;
    for (int i = 0; i < 200; ++i)
        title += "Ж"; // two bytes each
    const std::string stem = songFileStem(title);
    const std::string name = numberedName(stem, 9999, ".mp3");
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(stem.size() % 2, 0u) << "a character was cut in two";
    EXPECT_EQ(title.compare(0, stem.size(), stem), 0);
}

TEST(SongName, ARepeatedTitleIsNumbered) {
    EXPECT_EQ(numberedName("Song", 1, ".mp3"), "Song.mp3");
    EXPECT_EQ(numberedName("Song", 2, ".mp3"), "Song (2).mp3");
    EXPECT_EQ(numberedName("Song", 12, ".aac"), "Song (12).aac");
}

// The frames of an ID3v2.4 tag: id -> text (after the UTF-8 encoding byte), read back independently.
std::map<std::string, std::string> readId3(const std::string& tag, std::size_t& size) {
    std::map<std::string, std::string> frames;
    auto synchsafe = [&](std::size_t at) {
        std::size_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto b = static_cast<unsigned char>(tag.at(at + k));
            EXPECT_LT(b, 0x80) << "size byte " << k << " is not synchsafe";
            v = (v << 7) | b;
        }
        return v;
    };
    EXPECT_EQ(tag.substr(0, 5), std::string("ID3\x04\x00", 5));
    size = 10 + synchsafe(6);
    for (std::size_t at = 10; at + 10 <= size;) {
        const std::string id = tag.substr(at, 4);
        const std::size_t length = synchsafe(at + 4);
        EXPECT_EQ(tag.at(at + 10), '\x03') << id << " is not marked UTF-8";
        frames[id] = tag.substr(at + 11, length - 1);
        at += 10 + length;
    }
    return frames;
}

TEST(Id3Tag, NamesTheTitleAndTheArtistWhenTheTitleHasOne) {
    const std::string longTitle(300, 'x'); // sizes above 127 need more than one synchsafe byte
    const struct {
        std::string title;
        std::string tit2;
        std::string tpe1; // empty: no TPE1 frame
    } cases[] = {
        {"Song", "Song", ""},
        {"Artist - Song", "Song", "Artist"},
        {"Artist - Song - Remix", "Song - Remix", "Artist"},
        {" - Song", " - Song", ""},
        {"Artist - ", "Artist - ", ""},
        {"Кино - Группа крови", "Группа крови", "Кино"},
        {longTitle, longTitle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string tag = id3v2Tag(c.title);
        std::size_t size = 0;
        const auto frames = readId3(tag, size);
        EXPECT_EQ(size, tag.size());
        EXPECT_EQ(frames.at("TIT2"), c.tit2);
        EXPECT_EQ(frames.count("TPE1"), c.tpe1.empty() ? 0u : 1u);
        if (!c.tpe1.empty()) {
            EXPECT_EQ(frames.at("TPE1"), c.tpe1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The recorder fed by hand

constexpr std::size_t kFrame = 417; // MPEG-1 layer III, 128 kbit/s, 44100 Hz, no padding

// `count` frames, each with its own filler (no 0xFF, so no false frame sync).
std::string frames(int count, int seed) {
    std::string out;
    for (int f = 0; f < count; ++f) {
        out += "\xFF\xFB\x90\x64";
        for (std::size_t i = 4; i < kFrame; ++i)
            out += static_cast<char>((static_cast<int>(i) * 7 + seed * 31 + f) % 251);
    }
    return out;
}

std::string tag(const std::string& title) {
    return "StreamTitle='" + title + "';";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A folder of its own, with what the recorder reported.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tembrik-songs-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        recorder.reset();
        fs::remove_all(folder);
    }

    std::shared_ptr<SongRecorder> start(const std::optional<std::string>& currentTitle,
                                        FrameKind kind = FrameKind::Mpeg) {
        SongOptions options;
        options.folder = folder;
        options.kept = [this](const std::string& path) { kept.push_back(fs::path(path).filename()); };
        options.failed = [this](const std::string& reason) { failures.push_back(reason); };
        std::string error;
        recorder = SongRecorder::create(
            kind, options, currentTitle ? std::optional<std::string>(tag(*currentTitle)) : std::nullopt,
            error);
        EXPECT_TRUE(recorder) << error;
        return recorder;
    }
    // Gives the stream's bytes up to `end` in pieces that do not fit frames or pages.
    void feedTo(std::size_t end) {
        while (fed < end) {
            const std::size_t n = std::min<std::size_t>(1000, end - fed);
            recorder->bytes(stream.data() + fed, n, fed);
            fed += n;
        }
    }
    // Every file in the folder, temporary ones too.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    std::string stream;
    std::size_t fed = 0;
    std::shared_ptr<SongRecorder> recorder;
    std::vector<std::string> kept;
    std::vector<std::string> failures;
};

// Joined in A; B, C and B again follow; E is playing when recording ends. Titles arrive in the old
// song's last frame, one byte before the new song, and exactly at it: each cut is at the new song's
// first frame. A song is kept once the next title is heard, not before.
TEST_F(RecorderTest, KeepsTheSongsHeardWholeCutWhereTheirTitleBegins) {
    const std::string a = frames(10, 1), b = frames(12, 2), c = frames(8, 3), b2 = frames(9, 4),
                      e = frames(5, 5);
    stream = a + b + c + b2 + e;
    const std::size_t atB = a.size() - 100, atC = a.size() + b.size() - 1,
                      atB2 = a.size() + b.size() + c.size();
    const std::size_t atE = atB2 + b2.size() - 300;
    start("A");
    feedTo(atB);
    recorder->titleArrived(tag("B"), atB);
    feedTo(atC);
    recorder->titleArrived(tag("Artist - C"), atC);
    feedTo(atB2);
    recorder->titleArrived(tag("B"), atB2);
    feedTo(atE);
    recorder->titleArrived(tag("E"), atE);
    feedTo(stream.size());
    EXPECT_TRUE(kept.empty()) << "kept before its end was heard";

    recorder->heard(atB);
    EXPECT_TRUE(kept.empty()) << "the song joined in the middle was kept";
    recorder->heard(atC);
    recorder->heard(atB2);
    recorder->heard(atE);
    EXPECT_EQ(kept, (std::vector<std::string>{"B.mp3", "Artist - C.mp3", "B (2).mp3"}));
    recorder->close();
    EXPECT_EQ(files(), (std::vector<std::string>{"Artist - C.mp3", "B (2).mp3", "B.mp3"}))
        << "the cut song's temporary file stayed";
    EXPECT_EQ(readFile(folder / "B.mp3"), id3v2Tag("B") + b);
    EXPECT_EQ(readFile(folder / "Artist - C.mp3"), id3v2Tag("Artist - C") + c);
    EXPECT_EQ(readFile(folder / "B (2).mp3"), id3v2Tag("B") + b2);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(folder / "B.mp3").permissions()), 0666 & ~mask)
        << "a song is not readable as the user's other new files are";
    EXPECT_TRUE(failures.empty());
}

// A block that repeats the title changes nothing; a song without a title is cut but not kept; a tag
// without a title (only a StreamUrl) is no block of a title at all.
TEST_F(RecorderTest, OnlyAChangedTitleCutsAndASongWithoutOneIsNotKept) {
    const std::string a = frames(4, 1), b = frames(6, 2), gap = frames(3, 3), c = frames(4, 4),
                      d = frames(2, 5);
    stream = a + b + gap + c + d;
    const std::size_t atB = a.size(), atGap = atB + b.size(), atC = atGap + gap.size(), atD = atC + c.size();
    start("A");
    const std::pair<std::size_t, std::string> titles[] = {
        {atB, tag("B")},  {atB + 900, tag("B")}, {atB + 1800, "StreamUrl='x';"},
        {atGap, tag("")}, {atC, tag("C")},       {atC + 500, tag("C")},
        {atD, tag("D")},
    };
    for (const auto& [byte, text] : titles) {
        feedTo(byte);
        recorder->titleArrived(text, byte);
        recorder->heard(byte);
    }
    feedTo(stream.size());
    EXPECT_EQ(kept, (std::vector<std::string>{"B.mp3", "C.mp3"}));
    EXPECT_EQ(readFile(folder / "B.mp3"), id3v2Tag("B") + b);
    EXPECT_EQ(readFile(folder / "C.mp3"), id3v2Tag("C") + c);
}

// B's bytes are all in when the listener stops or the station drops, but its end is not heard yet.
// Stop: B was not heard to its end, nothing is kept. Drop: the buffer still plays, B is kept when its
// end is heard. Either way the song in progress (C) leaves no file.
TEST_F(RecorderTest, StopAndDropDiscardTheSongInProgress) {
    const std::string a = frames(4, 1), b = frames(6, 2), c = frames(20, 3);
    const std::size_t atB = a.size(), atC = a.size() + b.size();
    const struct {
        const char* name;
        bool stop;
        std::vector<std::string> kept;
    } cases[] = {{"stop", true, {}}, {"drop", false, {"B.mp3"}}};
    for (const auto& s : cases) {
        SCOPED_TRACE(s.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        kept.clear();
        fed = 0;
        stream = a + b + c;
        start("A");
        feedTo(atB);
        recorder->titleArrived(tag("B"), atB);
        feedTo(atC);
        recorder->titleArrived(tag("C"), atC);
        feedTo(atC + 3000);
        if (s.stop)
            recorder->abandon();
        else
            recorder->downloadEnded();
        recorder->heard(atB);
        recorder->heard(atC);
        EXPECT_EQ(kept, s.kept);
        EXPECT_EQ(files(), s.kept);
        recorder->close();
    }
}

// The file system fills while C is written (a file size limit stands in for a full disk): song
// recording stops with the reason, once; B stays whole; no temporary file is left; later titles
// start nothing.
TEST_F(RecorderTest, AFullDiskStopsRecordingAndLeavesEarlierSongsWhole) {
    const std::string a = frames(4, 1), b = frames(10, 2), c = frames(40, 3), d = frames(30, 4);
    stream = a + b + c + d;
    const std::size_t atB = a.size(), atC = atB + b.size(), atD = atC + c.size();
    start("A");
    {
        FileSizeLimit limit(8 * 1024); // B (4.2 KB) fits, C (16.7 KB) does not
        feedTo(atB);
        recorder->titleArrived(tag("B"), atB);
        feedTo(atC);
        recorder->titleArrived(tag("C"), atC);
        recorder->heard(atB);
        recorder->heard(atC);
        feedTo(atD);
        recorder->titleArrived(tag("D"), atD);
        feedTo(stream.size());
        recorder->heard(atD);
    }
    EXPECT_EQ(kept, std::vector<std::string>{"B.mp3"});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("File too large"), std::string::npos) << failures[0];
    EXPECT_EQ(files(), std::vector<std::string>{"B.mp3"});
    EXPECT_EQ(readFile(folder / "B.mp3"), id3v2Tag("B") + b);
}

TEST_F(RecorderTest, AFolderThatCannotBeMadeIsRefusedWithItsReason) {
    SongOptions options;
    options.folder = "/dev/null/songs";
    std::string error;
    EXPECT_FALSE(SongRecorder::create(FrameKind::Mpeg, options, std::nullopt, error));
    EXPECT_NE(error.find("/dev/null/songs"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------------
// Ogg

// One link of a chain: a tone as its own Ogg stream, its comment header naming `title` (and `artist`).
std::string oggLink(const std::string& codec, double frequency, const std::string& title,
                    const std::string& artist = "") {
    std::string metadata = "-metadata 'title=" + title + "'";
    if (!artist.empty())
        metadata += " -metadata 'artist=" + artist + "'";
    const std::string bitrate = codec == "flac" ? "0" : "64k";
    std::string link = test::encodeTone(frequency, 0.6, codec, "ogg", bitrate, 48000, metadata);
    EXPECT_FALSE(link.empty()) << "ffmpeg made no " << codec;
    return link;
}

struct OggCodecCase {
    const char* codec;
    const char* extension;
};

class OggLinks : public ::testing::TestWithParam<OggCodecCase> {};

// ffmpeg's pages read back one after another to the end, the first one opening the stream; the
// header packets gathered from them name the codec and the credits. A damaged byte fails the page's
// CRC; a page cut short needs more.
TEST_P(OggLinks, PagesAndHeadersOfARealStreamAreRead) {
    const std::string link = oggLink(GetParam().codec, 440, "Tune", "Band");
    std::size_t at = 0;
    int pages = 0;
    OggPage first;
    ASSERT_EQ(readOggPage(link, 0, first), PageRead::Page);
    EXPECT_TRUE(first.firstOfStream);
    OggHeaderPackets headers(first.serial);
    while (at < link.size()) {
        OggPage page;
        ASSERT_EQ(readOggPage(link, at, page), PageRead::Page) << "page " << pages << " at " << at;
        EXPECT_EQ(page.serial, first.serial);
        EXPECT_EQ(page.firstOfStream, at == 0);
        headers.add(page);
        at += page.length;
        ++pages;
    }
    EXPECT_EQ(at, link.size());
    ASSERT_TRUE(headers.complete());
    const OggCodec codec = oggCodec(headers.identification());
    EXPECT_EQ(codec, std::string(GetParam().codec) == "libopus" ? OggCodec::Opus : OggCodec::Vorbis);
    const auto credits = oggCommentCredits(codec, headers.comments());
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->artist, "Band");
    EXPECT_EQ(credits->title, "Tune");

    std::string damaged = link;
    damaged[first.length + 40] = static_cast<char>(damaged[first.length + 40] ^ 0x20);
    OggPage page;
    EXPECT_EQ(readOggPage(damaged, first.length, page), PageRead::NotAPage);
    EXPECT_EQ(readOggPage(std::string_view(link).substr(0, first.length - 1), 0, page), PageRead::NeedMore);
    EXPECT_EQ(readOggPage("Og", 0, page), PageRead::NeedMore);
    EXPECT_EQ(readOggPage("OgX", 0, page), PageRead::NotAPage);
}

INSTANTIATE_TEST_SUITE_P(Table, OggLinks,
                         ::testing::Values(OggCodecCase{"libvorbis", ".ogg"},
                                           OggCodecCase{"libopus", ".opus"}),
                         [](const auto& p) { return std::string(p.param.codec + 3); });

std::string little32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A comment header from its parts: each string behind its length.
std::string commentPacket(const std::string& magic, const std::vector<std::string>& comments,
                          std::uint32_t count) {
    std::string p = magic + little32(6) + "vendor" + little32(count);
    for (const auto& c : comments)
        p += little32(static_cast<std::uint32_t>(c.size())) + c;
    return p;
}

TEST(OggComments, CreditsComeFromWellFormedHeadersOnly) {
    const std::string vorbis("\x03vorbis", 7);
    const struct {
        const char* name;
        OggCodec codec;
        std::string packet;
        std::optional<std::string> artist; // nullopt: no credits
        std::string title;
    } cases[] = {
        {"keys in any case, the first of each", OggCodec::Vorbis,
         commentPacket(vorbis, {"genre=x", "Title=One", "ARTIST=Band", "TITLE=Two"}, 4), "Band", "One"},
        {"no title", OggCodec::Opus, commentPacket("OpusTags", {"ARTIST=Band", "TITLEX=No"}, 2), "Band", ""},
        {"a key without its value is no key", OggCodec::Opus, commentPacket("OpusTags", {"TITLE"}, 1), "",
         ""},
        {"another codec's header", OggCodec::Opus, commentPacket(vorbis, {"TITLE=One"}, 1), std::nullopt, ""},
        {"more comments counted than there are", OggCodec::Vorbis,
         commentPacket(vorbis, {"TITLE=One"}, 1000000), std::nullopt, ""},
        {"a length past the end", OggCodec::Vorbis,
         vorbis + little32(6) + "vendor" + little32(1) + little32(99) + "x", std::nullopt, ""},
        {"cut in its vendor", OggCodec::Vorbis, vorbis + little32(0xFFFFFFF0u) + "v", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto credits = oggCommentCredits(c.codec, c.packet);
        ASSERT_EQ(credits.has_value(), c.artist.has_value());
        if (credits) {
            EXPECT_EQ(credits->artist, *c.artist);
            EXPECT_EQ(credits->title, c.title);
        }
    }
}

struct OggRecorderCase {
    const char* name;
    const char* codec;
    const char* extension;
    bool fromTheStart;  // the recorder sees the stream from its first byte, else from the middle of A
    const char* prefix; // stray bytes a server sent before the first page
};

void PrintTo(const OggRecorderCase& c, std::ostream* os) {
    *os << c.name;
}

class OggRecorder : public RecorderTest, public ::testing::WithParamInterface<OggRecorderCase> {};

// A chain of links A, B, B again, C, D. A is the song playing as recording starts; the second link
// named B goes on B's song; stray bytes (with a false capture pattern) between B's links stay where
// they came; D is cut when recording ends. Each song's file is its links' bytes exactly, kept once a
// byte of the next song is heard.
TEST_P(OggRecorder, EachSongIsItsLinksKeptOnceHeardWhole) {
    const OggRecorderCase& c = GetParam();
    const std::string a = oggLink(c.codec, 440, "A"), b = oggLink(c.codec, 550, "Song", "B"),
                      stray = "xxOggSyy", b2 = oggLink(c.codec, 660, "Song", "B"),
                      cc = oggLink(c.codec, 770, "C"), d = oggLink(c.codec, 880, "D");
    stream = c.prefix + a + b + stray + b2 + cc + d;
    const std::size_t atB = std::string_view(c.prefix).size() + a.size(),
                      atC = atB + b.size() + stray.size() + b2.size(), atD = atC + cc.size();
    if (c.fromTheStart) {
        start(std::nullopt, FrameKind::Ogg);
    } else {
        fed = atB / 2 + 3; // not on a page
        start("A", FrameKind::Ogg);
    }
    feedTo(atB + 100);
    recorder->heard(atB + 50); // A ended: A itself was joined
    feedTo(stream.size() - 1); // D's headers are in before the decoder can hear D
    EXPECT_TRUE(kept.empty()) << "kept before its end was heard";
    recorder->heard(atB + b.size() + 20); // the second link of B: the song goes on
    EXPECT_TRUE(kept.empty());
    recorder->heard(atC + 30);
    const std::string song = std::string("B - Song") + c.extension;
    EXPECT_EQ(kept, std::vector<std::string>{song});
    recorder->heard(atD + 30);
    const std::string third = std::string("C") + c.extension;
    EXPECT_EQ(kept, (std::vector<std::string>{song, third}));
    feedTo(stream.size());
    recorder->close();
    EXPECT_EQ(files(), (std::vector<std::string>{song, third}));
    EXPECT_TRUE(readFile(folder / song) == b + stray + b2) << "B's file is not its links' bytes";
    EXPECT_TRUE(readFile(folder / third) == cc) << "C's file is not its link's bytes";
    EXPECT_TRUE(failures.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, OggRecorder,
    ::testing::Values(OggRecorderCase{"vorbis_from_the_start", "libvorbis", ".ogg", true, ""},
                      OggRecorderCase{"vorbis_after_stray_bytes", "libvorbis", ".ogg", true, "\r\n\r\n"},
                      OggRecorderCase{"opus_joined_mid_page", "libopus", ".opus", false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// A drop while the next link's headers are still coming: whether a new song began is not known, so
// the song before is not kept; and a station whose links are FLAC stops song recording with why.
TEST_F(RecorderTest, AnOggLinkWithoutItsTitleOrOfAnotherCodecKeepsNothing) {
    const std::string a = oggLink("libvorbis", 440, "A"), b = oggLink("libvorbis", 550, "B"),
                      c = oggLink("libvorbis", 660, "C");
    stream = a + b + c;
    start(std::nullopt, FrameKind::Ogg);
    OggPage bos;
    ASSERT_EQ(readOggPage(c, 0, bos), PageRead::Page);
    feedTo(a.size() + b.size() + bos.length + 5); // C's first page and a little of its comments
    recorder->heard(a.size() + 10);
    recorder->downloadEnded();
    recorder->heard(a.size() + b.size() + 10);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(files().empty());

    const std::string f = oggLink("flac", 440, "F"), g = oggLink("flac", 550, "G");
    stream = f + g;
    fed = 0;
    start(std::nullopt, FrameKind::Ogg);
    feedTo(stream.size());
    recorder->heard(f.size() + 10);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Vorbis and Opus"), std::string::npos) << failures[0];
    EXPECT_TRUE(files().empty());
}

} // namespace
} // namespace tembrik::audio::songs
