#pragma once
// The last titles heard, newest first, each with its station and the time it was heard: "what was
// that song ten minutes ago?". Kept in recent.txt beside the program (UTF-8, a line each:
// time<TAB>station<TAB>title), so they survive a restart; never more than Limit. GUI thread only.
#include <QDateTime>
#include <QList>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace core {

class RecentTitles {
public:
    static constexpr int Limit = 20;

    struct Entry {
        QString title;
        QString station;
        QDateTime heard;
        bool operator==(const Entry&) const = default;
    };

    // Reads the file; lines that do not read as an entry are skipped, and only the newest Limit kept.
    void load(const std::filesystem::path& file);
    // Puts a title first, dropping the oldest beyond Limit, and rewrites the file. The list in memory
    // is right even when the file could not be written; then returns why.
    std::optional<std::string> add(const QString& title, const QString& station, const QDateTime& heard);

    const QList<Entry>& entries() const { return entries_; }

private:
    std::filesystem::path file_;
    QList<Entry> entries_;
};

} // namespace core
