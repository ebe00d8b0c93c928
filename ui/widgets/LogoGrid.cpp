/*
 * Keeps a fixed-width grid of pictures in a row-major vector and paints only the rows a paint
 * rectangle touches, scrolled by the vertical bar's value. setRowCount and clear resize the
 * storage and rerange the bar; setPicture stores a picture converted for fast drawing and repaints
 * its cell only if it is in view. Mouse moves track the hovered cell, and a left press and release
 * on the same cell emits cellSelected. Scrolling and resizing emit viewMoved so callers can load
 * pictures for rows newly in view.
 */
#include "LogoGrid.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

const QColor HoverColor(0xd6, 0xe8, 0xfb);
const QColor GridLineColor(Qt::white);

// The handle's corner radius is half the bar less its 1 px margins, at least 1: a 10 px bar gets a
// radius of 4.
QString ScrollBarStyle(int width) {
    return QString(
               "QScrollBar:vertical { background: rgba(0, 0, 0, 18); width: %1px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: rgba(40, 52, 72, 120); min-height: 30px;"
               " border-radius: %2px; margin: 1px; }"
               "QScrollBar::handle:vertical:hover { background: rgba(40, 52, 72, 170); }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(width)
        .arg(std::max(1, (width - 2) / 2));
}

} // namespace

LogoGrid::LogoGrid(int columnWidth, bool alwaysShowScrollBar, QWidget* parent)
    : QAbstractScrollArea(parent), columnWidth_(columnWidth), alwaysShowScrollBar_(alwaysShowScrollBar) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(alwaysShowScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    viewport()->setCursor(Qt::PointingHandCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    // A wheel or arrow step moves a third of a row, 30 px.
    verticalScrollBar()->setSingleStep(RowHeight / 3);
    // Both use width() and height(), which are not final yet; resizeEvent runs them again once the
    // grid is laid out.
    styleScrollBar();
    updateScrollBar();
}

void LogoGrid::setRowCount(int rows) {
    // A negative count becomes 0; pictures in rows that remain are kept at the same row.
    rows_ = std::max(0, rows);
    cells_.resize(rows_ * Columns);
    updateScrollBar();
    viewport()->update();
}

void LogoGrid::setPicture(int column, int row, const QImage& picture) {
    // Cells outside the grid are ignored silently.
    if (column < 0 || column >= Columns || row < 0 || row >= rows_)
        return;
    QImage& cell = cells_[row * Columns + column];
    cell = picture;
    // Premultiplied or opaque pictures blit without conversion at every paint.
    if (!cell.isNull() && cell.format() != QImage::Format_RGB32 &&
        cell.format() != QImage::Format_ARGB32_Premultiplied)
        cell = cell.convertToFormat(cell.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
    // Logos arrive one by one while the grid is shown: only a cell in view costs a paint.
    const auto [first, last] = rowsInView();
    // With offset 100 and height 200, rows 1 to 3 are in view, so a picture for row 5 is stored
    // but not painted until scrolled to.
    if (row >= first && row <= last)
        viewport()->update(
            QRect(column * columnWidth_, row * RowHeight - scrollOffset(), columnWidth_, RowHeight));
}

QImage LogoGrid::picture(int column, int row) const {
    if (column < 0 || column >= Columns || row < 0 || row >= rows_)
        return {};
    return cells_[row * Columns + column];
}

void LogoGrid::clear() {
    rows_ = 0;
    cells_.clear();
    hover_ = {-1, -1};
    pressed_ = {-1, -1};
    updateScrollBar();
    viewport()->update();
}

void LogoGrid::setColumnsEnabled(bool on) {
    columnsEnabled_ = on;
    pressed_ = {-1, -1};
    viewport()->update();
}

void LogoGrid::setBackground(const QColor& c) {
    background_ = c;
    viewport()->update();
}

int LogoGrid::scrollOffset() const {
    return verticalScrollBar()->value();
}

void LogoGrid::scrollToRow(int row) {
    // Row 7 in a grid of 5 rows becomes row 4, value 360, which the bar then clamps to its maximum
    // if needed.
    verticalScrollBar()->setValue(std::clamp(row, 0, std::max(0, rows_ - 1)) * RowHeight);
}

std::pair<int, int> LogoGrid::rowsInView() const {
    // The grid's own height: before it is first shown its viewport has not been laid out yet.
    const int top = scrollOffset();
    // Offset 100 and height 200 give rows 100/90 = 1 to 299/90 = 3; a zero height still counts one
    // pixel.
    return {top / RowHeight, (top + std::max(1, height()) - 1) / RowHeight};
}

QPoint LogoGrid::cellAt(const QPoint& pos) const {
    const int y = pos.y() + scrollOffset();
    // The bounds are checked on the unscrolled position, so points under the scroll bar's room or
    // below the viewport give no cell.
    if (pos.x() < 0 || pos.y() < 0 || pos.x() >= viewport()->width() || pos.y() >= viewport()->height())
        return {-1, -1};
    // A point right of the last column, in the room left for the bar, gives a column of 5 or more
    // and so no cell.
    const int col = pos.x() / columnWidth_;
    const int row = y / RowHeight;
    if (col >= Columns || row >= rows_)
        return {-1, -1};
    return {col, row};
}

int LogoGrid::scrollBarWidth() const {
    // A 470 px grid with 90 px columns leaves a 20 px bar; a 450 px grid still gets a 6 px bar.
    return std::max(MinScrollBarWidth, width() - Columns * columnWidth_);
}

void LogoGrid::styleScrollBar() {
    verticalScrollBar()->setStyleSheet(ScrollBarStyle(scrollBarWidth()));
}

void LogoGrid::updateScrollBar() {
    const int page = height();
    // Ten rows in a 400 px grid give 900 - 400 = 500 px of scroll range.
    const int maximum = std::max(0, rows_ * RowHeight - page);
    // The viewport reaches under the bar while it is shown, so the columns keep their full width.
    const bool barShown = alwaysShowScrollBar_ || maximum > 0;
    // A negative right margin stretches the viewport under the bar.
    setViewportMargins(0, 0, barShown ? -scrollBarWidth() : 0, 0);
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, maximum);
}

void LogoGrid::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    styleScrollBar();
    updateScrollBar();
    emit viewMoved();
}

void LogoGrid::setHover(QPoint cell) {
    if (cell != hover_) {
        hover_ = cell;
        viewport()->update();
    }
}

// The deltas are unused: the whole viewport is repainted at the new scrollOffset.
void LogoGrid::scrollContentsBy(int, int) {
    // The content moved under a resting pointer: the highlight follows the cell now under it.
    if (viewport()->underMouse())
        setHover(cellAt(viewport()->mapFromGlobal(QCursor::pos())));
    viewport()->update();
    emit viewMoved();
}

void LogoGrid::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), background_);
    const int offset = scrollOffset();
    const int first = std::max(0, (offset + e->rect().top()) / RowHeight);
    // With no rows, last is -1 and no row is painted, leaving only the background and column
    // lines.
    const int last = std::min(rows_ - 1, (offset + e->rect().bottom()) / RowHeight);
    const QSize pictureSize = cellPictureSize();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = first; row <= last; ++row) {
        for (int col = 0; col < Columns; ++col) {
            const QRect cell(col * columnWidth_, row * RowHeight - offset, columnWidth_, RowHeight);
            if (QPoint(col, row) == hover_ && columnsEnabled_)
                p.fillRect(cell, HoverColor);
            const QImage& img = cells_[row * Columns + col];
            if (img.isNull())
                continue;
            const QRect target(cell.topLeft() + QPoint(Margin, Margin), pictureSize);
            // A picture already at the cell's picture size is copied unscaled, avoiding a smooth
            // transform.
            if (img.size() == pictureSize)
                p.drawImage(target.topLeft(), img);
            else
                p.drawImage(target, img);
        }
    }
    p.setPen(GridLineColor);
    // A 1 px line on the last pixel of each column, the last column included, across the paint
    // rectangle's height.
    for (int col = 1; col <= Columns; ++col)
        p.drawLine(col * columnWidth_ - 1, e->rect().top(), col * columnWidth_ - 1, e->rect().bottom());
    for (int row = first; row <= last; ++row) {
        // Each row's bottom pixel line carries its separator.
        const int y = (row + 1) * RowHeight - offset - 1;
        p.drawLine(0, y, Columns * columnWidth_ - 1, y);
    }
}

void LogoGrid::mouseMoveEvent(QMouseEvent* e) {
    setHover(cellAt(e->position().toPoint()));
}

void LogoGrid::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && columnsEnabled_)
        pressed_ = cellAt(e->position().toPoint());
    // Accepted even when ignored, so the press does not pass to the parent.
    e->accept();
}

void LogoGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pressed = pressed_;
    // The press is cleared before the enabled check so a stale press never matches a later
    // release.
    pressed_ = {-1, -1};
    if (!columnsEnabled_)
        return;
    const QPoint cell = cellAt(e->position().toPoint());
    // A press outside any cell is (-1, -1), which the x check keeps from ever matching.
    if (cell.x() >= 0 && cell == pressed)
        emit cellSelected(cell.x(), cell.y());
}

void LogoGrid::enterEvent(QEnterEvent* e) {
    emit mouseEntered();
    QAbstractScrollArea::enterEvent(e);
}

void LogoGrid::leaveEvent(QEvent* e) {
    // Leaving the grid removes the highlight; scrollContentsBy only tracks the pointer while it is
    // over the viewport.
    setHover({-1, -1});
    QAbstractScrollArea::leaveEvent(e);
}
