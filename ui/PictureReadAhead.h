#pragma once
// The pictures the main window shows first, decoded ahead on a thread of their own while the GUI
// thread builds the windows: on the GUI thread, the main background alone took some 6 ms of the
// start, and cutting its shape out of the key colour 2 more. Started once the application object
// exists (Qt's image reader runs on any thread then) and fontconfig's reading has ended, so it
// takes the second core when the GUI thread alone would use it.
#include <QImage>
#include <QRegion>

#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

// A picture decoded ahead, with the shape of what is not key colour in it (KeyColour.h): a pass
// over the pixels that a window background needs and that costs an icon a few microseconds.
struct ReadAheadPicture {
    QImage image;
    QRegion shape;
};

class PictureReadAhead {
public:
    // Starts decoding the named PNG pictures of the folder, in this order. Becomes the read-ahead
    // that TakeReadAheadPicture finds until it is destroyed. Made and destroyed on the GUI thread.
    PictureReadAhead(const std::filesystem::path& dir, const std::vector<std::string>& names);
    ~PictureReadAhead();
    PictureReadAhead(const PictureReadAhead&) = delete;
    PictureReadAhead& operator=(const PictureReadAhead&) = delete;

    // The picture decoded ahead from this file, waiting for it if need be, or a null image when the
    // file was not among them or could not be decoded. GUI thread.
    ReadAheadPicture take(const std::filesystem::path& file);

    // The read-ahead of the running program, if one was started.
    static PictureReadAhead* current();

private:
    struct Entry {
        std::future<ReadAheadPicture> decoded; // filled by the decoding thread, read once by the GUI thread
        ReadAheadPicture picture;              // GUI thread, once read
    };
    std::map<std::string, Entry> entries_; // the keys are fixed before the thread starts
    std::jthread thread_;
};

// A program picture as the program reads them all: Qt's built-in PNG reader alone. A null image
// when the file is missing or not a PNG it can read. Any thread.
QImage ReadProgramPng(const std::filesystem::path& file);

// The picture of that path decoded ahead at start, or a null image (see PictureReadAhead::take).
ReadAheadPicture TakeReadAheadPicture(const std::filesystem::path& file);
