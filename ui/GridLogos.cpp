/*
 * Fills a logo grid and keeps its pictures in step with a decoding queue. fill decodes the cells
 * in view at once and holds back the rest. Those go to the queue when fill runs on a visible grid,
 * or else after the next viewport paint. Scrolling reorders the queue toward the rows in view, and
 * takeReady places finished pictures on the GUI thread, skipping any that carry an older fill's
 * generation.
 */
#include "GridLogos.h"

#include "widgets/LogoGrid.h"

#include "stations/GridModel.h"
#include "stations/Logo.h"
#include "tembrik/platform/StartupStamps.h"

#include <QEvent>
#include <QMetaObject>

#include <utility>

using tembrik::stations::GridColumns;
using tembrik::stations::LogoJob;

GridLogos::GridLogos(LogoGrid* grid)
    : QObject(grid), grid_(grid),
      queue_([this] { QMetaObject::invokeMethod(this, &GridLogos::takeReady, Qt::QueuedConnection); }) {
    connect(grid_, &LogoGrid::viewMoved, this, &GridLogos::preferCellsInView);
    grid_->viewport()->installEventFilter(this);
}

// The queue's destructor waits for its worker, so nothing is delivered to a window that is gone.
GridLogos::~GridLogos() = default;

void GridLogos::fill(int rows, const std::vector<int>& stations) {
    grid_->clear();
    grid_->setRowCount(rows);
    const QSize size = grid_->cellPictureSize();
    // The paths are learnt here, on the GUI thread that owns LogoExtensions; the worker only reads files.
    std::vector<LogoJob> later;
    const auto [firstRow, lastRow] = grid_->rowsInView();
    const bool shown = !grid_->isHidden();
    for (std::size_t k = 0; k < stations.size(); ++k) {
        const int cell = static_cast<int>(k);
        std::string path = tembrik::stations::LogoPath(stations[k]);
        if (path.empty())
            continue;
        const int row = cell / GridColumns;
        // Cell k sits in row k / GridColumns and column k % GridColumns; only rows from the first
        // to the last in view, inclusive, are decoded here.
        if (shown && row >= firstRow && row <= lastRow)
            grid_->setPicture(cell % GridColumns, row, queue_.decoder()(path, size));
        else
            later.push_back({cell, std::move(path)});
    }
    // Counts only the held-back jobs, because the cells decoded above already have their pictures.
    waiting_ = static_cast<int>(later.size());
    // cancel gives a new generation, so results of the previous fill still in flight are skipped
    // in takeReady.
    generation_ = queue_.cancel();
    held_ = std::move(later);
    if (grid_->isVisible())
        startDecoding();
}

bool GridLogos::eventFilter(QObject* watched, QEvent* event) {
    // After this paint, not before it: the first frame goes to the screen without waiting for a core.
    if (watched == grid_->viewport() && event->type() == QEvent::Paint && !held_.empty())
        QMetaObject::invokeMethod(this, &GridLogos::startDecoding, Qt::QueuedConnection);
    return false;
}

void GridLogos::startDecoding() {
    if (held_.empty())
        return;
    // exchange empties held_, so a later paint posts this call again to no effect.
    generation_ = queue_.start(std::exchange(held_, {}), grid_->cellPictureSize());
    preferCellsInView();
}

void GridLogos::preferCellsInView() {
    if (waiting_ == 0)
        return;
    const auto [firstRow, lastRow] = grid_->rowsInView();
    // Every column of the rows in view, from the first cell of firstRow to the last cell of
    // lastRow.
    queue_.prefer(firstRow * GridColumns, (lastRow + 1) * GridColumns - 1);
}

void GridLogos::takeReady() {
    const int before = waiting_;
    for (auto& r : queue_.take()) {
        // A result of an older fill is dropped and does not count against waiting_.
        if (r.generation != generation_)
            continue;
        grid_->setPicture(r.cell % GridColumns, r.cell / GridColumns, r.picture);
        --waiting_;
    }
    // Stamped once per fill, on the step from some logos pending to none.
    if (before > 0 && waiting_ == 0)
        tembrik::platform::startupStamp(("every logo shown in " + grid_->objectName()).toUtf8().constData());
}
