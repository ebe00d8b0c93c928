// Logos that arrive after the window is shown: the cells in view first, the rest in the order a scroll
// reveals them, each in its own cell, none from a catalogue the grid no longer shows, and every cell
// clickable before its logo is there. The worker's decoder is held at a gate the test opens one logo
// at a time, so the order is the test's and no step depends on how fast anything runs.
#include "StationWindowFixture.h"

#include "app/PlayerState.h"
#include "stations/Logo.h"
#include "stations/LogoQueue.h"
#include "ui/GridLogos.h"
#include "ui/widgets/LogoGrid.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QThread>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int WaitMs = 20000; // only for a failure: every wait below ends when its condition holds

// The worker decodes a logo, notes its file, and waits for a permit before handing the picture back.
// Decoding before the wait keeps a late picture as it was when its catalogue was current.
class DecoderGate {
public:
    tembrik::stations::LogoDecoder decoder() {
        return [this](const std::string& path, QSize size) {
            QImage picture = tembrik::stations::DecodeLogoFile(path, size);
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return picture; // the cells in view, decoded before the window shows
            std::unique_lock lock(mutex_);
            started_.push_back(fs::path(path).stem().string());
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_ || permits_ > 0; });
            if (!open_)
                --permits_;
            return picture;
        };
    }
    void permit(int n = 1) {
        std::lock_guard lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Stations whose logos the worker has taken up, in that order.
    std::vector<int> started() {
        std::lock_guard lock(mutex_);
        std::vector<int> stations;
        for (const auto& s : started_)
            stations.push_back(std::stoi(s));
        return stations;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_; // guarded by mutex_
    int permits_ = 0;                  // guarded by mutex_
    bool open_ = false;                // guarded by mutex_
};

class LateLogosTest : public StationWindowFixture {
protected:
    void SetUp() override {
        StationWindowFixture::SetUp();
        tembrik::stations::SetLogoDecoderForTesting(gate_.decoder());
    }
    void TearDown() override {
        gate_.open(); // a worker waiting at the gate lets the window close
        StationWindowFixture::TearDown();
        tembrik::stations::SetLogoDecoderForTesting({});
    }

    static GridLogos* logosOf(LogoGrid* grid) { return grid->findChild<GridLogos*>(); }

    // The colour a cell shows, or an invalid colour for an empty cell.
    static QColor shown(LogoGrid* grid, int cell) {
        const QImage picture = grid->picture(cell % 5, cell / 5);
        return picture.isNull() ? QColor() : picture.pixelColor(10, 10);
    }
    // The colour of station n's logo as a cell shows it.
    static QColor logo(int station) { return QColor(LogoColour(station).rgb()); }

    // Waits until the worker has taken up `count` logos in all.
    bool startedCount(std::size_t count) {
        return QTest::qWaitFor([&] { return gate_.started().size() >= count; }, WaitMs);
    }

    // Replaces every logo with one of another colour: station n now shows LogoColour(n + shift).
    void repaintLogos(int count, int shift) const {
        for (int n = 1; n <= count; ++n) {
            QImage logo(120, 100, QImage::Format_RGB32);
            logo.fill(LogoColour(n + shift));
            logo.save(QString::fromStdString((stations() / (std::to_string(n) + ".png")).string()), "PNG");
        }
    }

    DecoderGate gate_;
};

} // namespace

TEST_F(LateLogosTest, CellsInViewFirstThenInScrollOrderFollowingTheScroll) {
    layOutStations(60); // 13 rows, three in view
    start();
    LogoGrid* grid = mainWindow_->stationGrid;
    for (int cell = 0; cell < 15; ++cell)
        EXPECT_EQ(shown(grid, cell), logo(cell + 1)) << "cell " << cell;
    EXPECT_FALSE(shown(grid, 15).isValid());

    // Below the view, nearest first.
    ASSERT_TRUE(startedCount(1));
    gate_.permit(2);
    ASSERT_TRUE(startedCount(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(grid, 16).isValid(); }, WaitMs));
    EXPECT_EQ(gate_.started(), (std::vector<int>{16, 17, 18}));
    EXPECT_EQ(shown(grid, 15), logo(16));
    EXPECT_EQ(shown(grid, 16), logo(17));
    EXPECT_FALSE(shown(grid, 18).isValid());

    // A scroll to rows 9 to 11: their cells go next, then those below, then those above.
    grid->scrollToRow(9);
    ASSERT_EQ(grid->rowsInView(), std::make_pair(9, 11));
    gate_.permit(18);
    ASSERT_TRUE(startedCount(21));
    std::vector<int> expected{16, 17, 18};
    for (int station = 46; station <= 60; ++station) // rows 9 to 11, then row 12 below them
        expected.push_back(station);
    for (int station = 45; station >= 43; --station) // above them, nearest first
        expected.push_back(station);
    EXPECT_EQ(gate_.started(), expected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(grid, 59).isValid(); }, WaitMs));
    for (int cell = 45; cell < 60; ++cell)
        EXPECT_EQ(shown(grid, cell), logo(cell + 1)) << "cell " << cell;

    // Every logo ends in its own cell, and the grid says when.
    gate_.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logosOf(grid)->pending() == 0; }, WaitMs));
    for (int cell = 0; cell < 60; ++cell)
        EXPECT_EQ(shown(grid, cell), logo(cell + 1)) << "cell " << cell;
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}

TEST_F(LateLogosTest, AReloadWhileLogosAreDecodedShowsOnlyTheNewCatalogue) {
    layOutStations(40);
    start();
    LogoGrid* grid = mainWindow_->stationGrid;
    // The worker holds station 16's old logo, decoded before the catalogue changes.
    ASSERT_TRUE(startedCount(1));

    constexpr int Shift = 100;
    repaintLogos(40, Shift);
    mainWindow_->reloadStations();
    for (int cell = 0; cell < 15; ++cell)
        EXPECT_EQ(shown(grid, cell), logo(cell + 1 + Shift)) << "cell " << cell;

    // The old picture comes back while the new catalogue's first late logo is being decoded: it
    // must not take cell 15, which now waits for the new station 16.
    gate_.permit();
    ASSERT_TRUE(startedCount(2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown(grid, 15).isValid()) << "a logo of the catalogue before the reload";

    gate_.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return logosOf(grid)->pending() == 0; }, WaitMs));
    QCoreApplication::processEvents();
    for (int cell = 0; cell < 40; ++cell)
        EXPECT_EQ(shown(grid, cell), logo(cell + 1 + Shift)) << "cell " << cell;
}

TEST_F(LateLogosTest, ACellWhoseLogoIsNotThereYetOpensItsStation) {
    layOutStations(50);
    std::string favourites;
    for (int n = 50; n >= 1; --n)
        favourites += std::to_string(n) + "\r\n";
    put(favs(), favourites);
    start();
    const struct {
        bool favouritesGrid;
        int column, row, station;
    } cases[] = {{false, 2, 7, 38}, {true, 1, 8, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.favouritesGrid ? "favourites" : "all stations");
        if (c.favouritesGrid)
            mainWindow_->showFavourites();
        LogoGrid* grid = c.favouritesGrid ? mainWindow_->favouritesGrid : mainWindow_->stationGrid;
        grid->scrollToRow(c.row);
        ASSERT_TRUE(grid->picture(c.column, c.row).isNull());
        clickCell(grid, c.column, c.row);
        EXPECT_EQ(State().CurrentStation, c.station);
        EXPECT_EQ(title(), QString("Station %1").arg(c.station));
        EXPECT_TRUE(grid->picture(c.column, c.row).isNull());
    }
    // The logos come once the worker gets to them.
    gate_.open();
    for (const auto& c : cases) {
        LogoGrid* grid = c.favouritesGrid ? mainWindow_->favouritesGrid : mainWindow_->stationGrid;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->picture(c.column, c.row).isNull(); }, WaitMs));
        EXPECT_EQ(grid->picture(c.column, c.row).pixelColor(10, 10), logo(c.station));
    }
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("\n").toStdString();
}
