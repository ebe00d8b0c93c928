/*
 * Reads and writes the program's Windows-1251 text files as UTF-8 lines, using POSIX calls through
 * the owning descriptor Fd; each failing call becomes a FileError through errorFromErrno. Reading
 * splits lines on CR, LF or CRLF, and writing ends every line with CRLF. A file is rewritten
 * either directly, truncating it, or through StagedFile, which fills and syncs a ".new" companion
 * and renames it over the file on commit. Appending first adds a line break the file lacks.
 */
#include "tembrik/platform/TextFile.h"

#include "tembrik/platform/Cp1251.h"
#include "tembrik/platform/Errors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tembrik::platform {

namespace {

// Errors not listed keep the system's own message.
FileError errorFromErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return FileError::notFound();
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:  // a link where the program writes: see writeBytes
    case EEXIST: // something that cannot be removed in a companion's place: see StagedFile
        return FileError::accessDenied();
    case ENOSPC:
    case EDQUOT:
        return FileError("Disk full");
    default:
        return FileError(std::strerror(err));
    }
}

// Closes its descriptor on every exit, throws included; it cannot be copied, so no descriptor is
// closed twice, and -1 means none is held.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now so a failing close (a full disk on some file systems) is reported.
    void close() {
        // fd_ becomes -1 before the close, so the destructor never closes it again, even when this
        // close throws.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw errorFromErrno(errno);
    }

private:
    int fd_;
};

std::string readWhole(const std::filesystem::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw errorFromErrno(errno);
    struct stat st {};
    // Opening a directory read-only succeeds, so it is refused here as access denied; a failing
    // fstat is ignored and reading goes on.
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode))
        throw FileError::accessDenied();
    std::string data;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno);
        }
        if (n == 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes from done until every byte is
        // out; EINTR is retried.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// A link in the file's place is refused rather than followed: a link planted in the program
// directory must not make the program truncate or append to a file elsewhere.
void writeBytes(const std::filesystem::path& file, const std::string& bytes, int flags) {
    // A link makes open fail with ELOOP, reported as access denied. flags adds O_TRUNC or
    // O_APPEND; 0644 applies only when the file is created.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | flags, 0644));
    if (fd.get() < 0)
        throw errorFromErrno(errno);
    writeAll(fd.get(), bytes);
    // A failing close throws here instead of being lost in the destructor.
    fd.close();
}

} // namespace

TextLines TextLines::read(const std::filesystem::path& file) {
    const std::string data = readWhole(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool ended = true;
    // Example: "a\r\nb\rc" gives "a", "b", "c" with ended false; "a\n" gives "a" with ended true;
    // an empty file gives no lines.
    while (start < data.size()) {
        const std::size_t end = data.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(cp1251ToUtf8(std::string_view(data).substr(start)));
            ended = false;
            break;
        }
        lines.push_back(cp1251ToUtf8(std::string_view(data).substr(start, end - start)));
        start = end + 1;
        if (data[end] == '\r' && start < data.size() && data[start] == '\n')
            ++start;
    }
    return TextLines(std::move(lines), ended);
}

// An index past the end gives an empty line instead of throwing.
const std::string& TextLines::line(std::size_t index) const {
    static const std::string empty;
    return index < lines_.size() ? lines_[index] : empty;
}

void writeTextFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    writeBytes(file, encodeTextLines(lines), O_TRUNC);
}

void replaceTextFile(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    // The rename puts the whole new content in place at once; if it fails, the companion is
    // removed when the StagedFile is destroyed.
    StagedFile(file, encodeTextLines(lines)).commit();
}

// Every line, the last included, ends in CRLF: {"a", "b"} becomes "a\r\nb\r\n". Characters
// Windows-1251 lacks become '?'.
std::string encodeTextLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    return utf8ToCp1251(text);
}

StagedFile::StagedFile(std::filesystem::path file, const std::string& bytes)
    : file_(std::move(file)), temp_(file_) {
    temp_ += ".new";
    try {
        // The companion is always made afresh, so a leftover one, or a link in its place, is never
        // written through.
        ::unlink(temp_.c_str());
        // O_EXCL makes creation fail if something took the companion's name after the unlink.
        Fd fd(::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.get() < 0)
            throw errorFromErrno(errno);
        // The new file keeps the old one's permissions, as rewriting it in place would.
        struct stat old {};
        // With no old file the mode stays 0644 less the umask; a failing fchmod is ignored.
        if (::stat(file_.c_str(), &old) == 0)
            ::fchmod(fd.get(), old.st_mode & 07777);
        writeAll(fd.get(), bytes);
        // The data reaches the disk before the rename gives it the file's name.
        if (::fsync(fd.get()) != 0)
            throw errorFromErrno(errno);
        fd.close();
    } catch (...) {
        ::unlink(temp_.c_str());
        // A throwing constructor gets no destructor call, so the companion is removed here before
        // the error goes on.
        throw;
    }
}

StagedFile::~StagedFile() {
    // A companion that was never committed, or whose rename failed, is removed.
    if (pending_)
        ::unlink(temp_.c_str());
}

void StagedFile::commit() {
    if (::rename(temp_.c_str(), file_.c_str()) != 0)
        throw errorFromErrno(errno);
    // Cleared only after a successful rename.
    pending_ = false;
}

void appendTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    std::string bytes;
    struct stat st {};
    // A file whose last byte is neither LF nor CR gets a CRLF first, so the old last line and the
    // first new one stay apart: ending "x" plus {"y"} gives "x\r\ny\r\n". A missing or empty file,
    // or a last byte that cannot be read, gets none.
    if (::stat(file.c_str(), &st) == 0 && st.st_size > 0) {
        Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        char last = '\n';
        if (fd.get() >= 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r')
            bytes = "\r\n";
    }
    bytes += encodeTextLines(lines);
    writeBytes(file, bytes, O_APPEND);
}

} // namespace tembrik::platform
