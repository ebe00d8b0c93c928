/*
 * Keeps the recent titles both in memory and in their file. `load` reads the file and remembers
 * its path. `add` puts a new entry first, trims the list to Limit and rewrites the whole file from
 * the list. Each line splits on tabs into time, station and title, and `OnOneLine` keeps new
 * fields free of those separators, so every saved entry reads back as three fields.
 */
#include "RecentTitles.h"

#include "tembrik/platform/Errors.h"
#include "tembrik/platform/TextFile.h"

#include <QFile>
#include <QStringList>

namespace core {

namespace {

// A tab or a line end inside a title or a station name would break its line.
QString OnOneLine(QString text) {
    for (QChar& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

void RecentTitles::load(const std::filesystem::path& file) {
    // The path is kept before the file is opened, so a missing file still gives `add` a place to
    // create.
    file_ = file;
    entries_.clear();
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return;
    // Skipping empty parts drops blank lines, including the empty piece after the final line end.
    const QStringList lines = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        if (fields.size() != 3 || fields[2].trimmed().isEmpty())
            continue;
        const QDateTime heard = QDateTime::fromString(fields[0], Qt::ISODate);
        if (!heard.isValid())
            continue;
        entries_.append({fields[2].trimmed(), fields[1], heard});
        // `add` writes newest first, so the first Limit valid lines are the newest ones.
        if (entries_.size() == Limit)
            break;
    }
}

std::optional<std::string> RecentTitles::add(const QString& title, const QString& station,
                                             const QDateTime& heard) {
    // The file keeps whole seconds; so does the list, and both read the same.
    entries_.prepend({OnOneLine(title), OnOneLine(station), heard.addMSecs(-heard.time().msec())});
    while (entries_.size() > Limit)
        entries_.removeLast();
    // Without a path, because `load` was never called, the list works in memory alone.
    if (file_.empty())
        return std::nullopt;
    QString text;
    for (const Entry& e : entries_)
        text += e.heard.toString(Qt::ISODate) + '\t' + e.station + '\t' + e.title + '\n';
    try {
        // The whole file is written again on each add; it holds at most Limit lines.
        tembrik::platform::StagedFile(file_, text.toStdString()).commit();
    } catch (const tembrik::platform::FileError& e) {
        // The new entry stays first in the list even though the file kept the old text.
        return std::string(e.what());
    }
    return std::nullopt;
}

} // namespace core
