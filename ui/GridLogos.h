#pragma once
// The logos of one logo grid. A fill shows the logos of the cells in view at once and leaves the
// others to a worker thread, which decodes them in the order a scroll would reveal them and follows
// the scroll: cells that come into view go next. Each picture goes into its cell on the GUI thread
// when it is ready; a picture of an earlier fill is thrown away, so a cell never shows a logo of a
// catalogue it no longer stands for. Cells are clickable whether their logo is there or not.
#include "stations/LogoQueue.h"

#include <QObject>

#include <cstdint>
#include <vector>

class LogoGrid;

class GridLogos : public QObject {
    Q_OBJECT
public:
    // A child of the grid. GUI thread.
    explicit GridLogos(LogoGrid* grid);
    ~GridLogos() override;

    // Empties the grid into `rows` rows, then shows station stations[k]'s logo in cell k. The cells in
    // view are decoded before this returns, unless the grid is hidden. The others are decoded once the
    // grid is on the screen: at start-up the window is shown first, and a hidden grid costs nothing.
    void fill(int rows, const std::vector<int>& stations);
    // Logos not in their cells yet.
    int pending() const { return waiting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDecoding();
    void preferCellsInView();
    void takeReady();

    LogoGrid* grid_;
    tembrik::stations::LogoQueue queue_;
    std::uint64_t generation_ = 0; // of the last fill
    int waiting_ = 0;              // logos of the last fill not yet in their cells
    // Jobs of the last fill held back until the grid has been painted.
    std::vector<tembrik::stations::LogoJob> held_;
};
