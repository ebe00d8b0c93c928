/*
 * Tests the favourites file favs.txt in the fixture directory: the membership check, appending,
 * removal through the companion favs2.txt, and loading into the player state's favourite cells.
 * Each case writes exact bytes with put and reads them back with bytesOf, so line endings are
 * checked byte for byte. A line that is not an integer raises ConvertError, and file access
 * problems raise FileError. After either error, removal must leave favs.txt exactly as it was and
 * leave no companion behind.
 */
#include "StationFixture.h"

#include "stations/Favourites.h"

#include "app/PlayerState.h"
#include "tembrik/platform/Errors.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace tembrik::stations;
using tembrik::platform::ConvertError;

namespace {

class FavouritesTest : public StationFixture {
protected:
    // Every test uses this one path, so each case overwrites or removes the file the previous case
    // left.
    fs::path favs() const { return dir() / "favs.txt"; }
};

} // namespace

// Every line is parsed as an integer, so " 8" matches 8, and a last line without CRLF is still
// read. After the loop the file is removed, and a missing file answers false instead of throwing.
TEST_F(FavouritesTest, IsFavouriteWhenAnyLineEqualsTheNumber) {
    const struct {
        const char* name;
        const char* bytes;
        int station;
        bool favourite;
    } cases[] = {
        {"listed", "3\r\n8\r\n5\r\n", 8, true},    {"not listed", "3\r\n8\r\n5\r\n", 4, false},
        {"listed twice", "5\r\n5\r\n", 5, true},   {"last line without end", "3\r\n8", 8, true},
        {"read as an integer", " 8\r\n", 8, true}, {"empty file", "", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(favs(), c.bytes);
        EXPECT_EQ(IsFavourite(c.station), c.favourite);
    }
    fs::remove(favs());
    EXPECT_FALSE(IsFavourite(3));
}

// The whole file is converted even after a match. Station 3 is on the first line, yet "foo" or an
// empty line further down still throws, with the offending text quoted in the message.
TEST_F(FavouritesTest, ABrokenLineIsReportedEvenAfterAMatch) {
    const struct {
        const char* bytes;
        const char* error;
    } cases[] = {
        {"3\r\nfoo\r\n", "'foo' is not a valid integer value"},
        {"3\r\n\r\n5\r\n", "'' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        put(favs(), c.bytes);
        try {
            // Getting past this call means the scan stopped at the first match.
            IsFavourite(3);
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

// The new number always gets CRLF. A last line without an ending is closed first ("3\r\n8" becomes
// "3\r\n8\r\n7\r\n"). An LF file keeps its LF lines as they are.
TEST_F(FavouritesTest, AddAppendsOnALineOfItsOwn) {
    const struct {
        const char* name;
        const char* before; // nullptr: no favs.txt
        const char* after;
    } cases[] = {
        {"no file yet", nullptr, "7\r\n"},       {"empty file", "", "7\r\n"},
        {"after others", "3\r\n", "3\r\n7\r\n"}, {"last line without end", "3\r\n8", "3\r\n8\r\n7\r\n"},
        {"LF file", "3\n", "3\n7\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean; a null before means adding must create the file.
        fs::remove(favs());
        if (c.before)
            put(favs(), c.before);
        AddFavourite(7);
        EXPECT_EQ(bytesOf(favs()), c.after);
        EXPECT_TRUE(IsFavourite(7));
    }
}

// Kept lines keep their text (" 3" stays padded) but end in CRLF afterwards ("+5\n" becomes
// "+5\r\n"). 2000 is kept although it is outside the table. Removing the only line leaves an empty
// file, not a missing one.
TEST_F(FavouritesTest, RemoveDropsEveryEqualLineAndKeepsTheRest) {
    const struct {
        const char* name;
        const char* before;
        int station;
        const char* after;
    } cases[] = {
        {"middle of three", "3\r\n8\r\n5\r\n", 8, "3\r\n5\r\n"},
        {"the only one", "8\r\n", 8, ""},
        {"duplicates go together", "8\r\n3\r\n8\r\n", 8, "3\r\n"},
        {"text of kept lines unchanged", " 3\r\n8\r\n+5\n", 8, " 3\r\n+5\r\n"},
        {"numbers outside the table are kept", "2000\r\n8\r\n", 8, "2000\r\n"},
        {"absent number", "3\r\n", 9, "3\r\n"},
        {"last line without end", "3\r\n8", 8, "3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(favs(), c.before);
        RemoveFavourite(c.station);
        EXPECT_EQ(bytesOf(favs()), c.after);
        // The companion used for the rewrite must be gone after a successful removal.
        EXPECT_FALSE(fs::exists(dir() / "favs2.txt"));
    }
}

TEST_F(FavouritesTest, RemoveWithABrokenLineLeavesTheFileAsItWas) {
    put(favs(), "3\r\nbad\r\n8\r\n");
    // Conversion fails on "bad" before favs.txt is replaced, so nothing changes.
    EXPECT_THROW(RemoveFavourite(8), ConvertError);
    EXPECT_EQ(bytesOf(favs()), "3\r\nbad\r\n8\r\n");
    EXPECT_FALSE(fs::exists(dir() / "favs2.txt"));
}

TEST_F(FavouritesTest, RemoveWhenTheCompanionCannotBeWrittenLosesNothing) {
    put(favs(), "3\r\n8\r\n");
    // With a directory at the companion's path, the write fails with FileError, and favs.txt must
    // still hold both lines.
    fs::create_directories(dir() / "favs2.txt"); // a directory where the companion must go
    EXPECT_THROW(RemoveFavourite(8), tembrik::platform::FileError);
    EXPECT_EQ(bytesOf(favs()), "3\r\n8\r\n");
}

// Links planted in the program directory: a new favourite is refused rather than appended to the
// link's target; a removal replaces favs.txt and its companion without writing through either.
TEST_F(FavouritesTest, ALinkedFavouritesFileNeverChangesTheFileItPointsAt) {
    const fs::path outside = dir() / "outside.txt";
    put(outside, "precious\r\n");
    fs::create_symlink(outside, favs());
    try {
        // favs.txt is a symlink here, so appending must be refused rather than followed.
        AddFavourite(5);
        ADD_FAILURE() << "the favourite was appended through the link";
    } catch (const tembrik::platform::FileError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    EXPECT_EQ(bytesOf(outside), "precious\r\n");

    fs::remove(favs());
    put(favs(), "3\r\n8\r\n");
    // This time the companion name is the link; the removal must still produce a regular favs.txt
    // and leave outside.txt untouched.
    fs::create_symlink(outside, dir() / "favs2.txt");
    RemoveFavourite(8);
    EXPECT_EQ(bytesOf(favs()), "3\r\n");
    EXPECT_FALSE(fs::is_symlink(favs()));
    EXPECT_EQ(bytesOf(outside), "precious\r\n");
}

TEST_F(FavouritesTest, RemoveWithoutAFileCreatesNone) {
    // Removing from a file that does not exist must not create an empty one.
    RemoveFavourite(3);
    EXPECT_FALSE(fs::exists(favs()));
}

TEST_F(FavouritesTest, LoadCellsReadsTheFileInOrder) {
    put(favs(), "3\r\n8\r\n5\r\n");
    ASSERT_TRUE(LoadFavouriteCells());
    EXPECT_EQ(State().FavouriteCount, 3);
    EXPECT_EQ(State().FavouriteCells[0], 3);
    EXPECT_EQ(State().FavouriteCells[1], 8);
    EXPECT_EQ(State().FavouriteCells[2], 5);
}

// 0, 1001 and -2 are skipped, so cells[0] is 3. Next come the loop's values i % 1000 + 1: i = 0
// gives 1 in cells[1], and i = 998 gives 999 in cells[999]. Reading stops once 1000 cells are
// filled, so the remaining loop values are never stored.
TEST_F(FavouritesTest, LoadCellsSkipsNumbersOutsideTheTableAndStopsAtItsSize) {
    std::string bytes = "0\r\n3\r\n1001\r\n-2\r\n";
    for (int i = 0; i < 1005; ++i)
        bytes += std::to_string(i % 1000 + 1) + "\r\n";
    put(favs(), bytes);
    ASSERT_TRUE(LoadFavouriteCells());
    EXPECT_EQ(State().FavouriteCount, 1000);
    EXPECT_EQ(State().FavouriteCells[0], 3);
    EXPECT_EQ(State().FavouriteCells[1], 1);
    EXPECT_EQ(State().FavouriteCells[999], 999);
}

// A stale cell (4, count 1) must survive both a missing file, which returns false, and a broken
// line, which throws.
TEST_F(FavouritesTest, LoadCellsLeavesTheCellsAloneWithoutAFileOrOnABrokenLine) {
    State().FavouriteCells[0] = 4;
    State().FavouriteCount = 1;
    EXPECT_FALSE(LoadFavouriteCells());
    put(favs(), "3\r\nx\r\n");
    EXPECT_THROW(LoadFavouriteCells(), ConvertError);
    EXPECT_EQ(State().FavouriteCount, 1);
    EXPECT_EQ(State().FavouriteCells[0], 4);
}

TEST_F(FavouritesTest, EmptyFileIsNoFavourites) {
    // An empty file is a successful load that resets the stale count 2 to 0.
    put(favs(), "");
    State().FavouriteCount = 2;
    ASSERT_TRUE(LoadFavouriteCells());
    EXPECT_EQ(State().FavouriteCount, 0);
}
