#pragma once
// Work that can wait until a window is on screen: it runs once, at the event loop's turn after the
// window's first frame, so that the display server and the window manager have the machine to
// themselves while they put the window up. A window that is not exposed in time (a window manager
// that leaves it unmapped, a minimised start) still gets the work after `latest`.
#include <QWidget>

#include <chrono>
#include <functional>

void AfterFirstFrame(QWidget* window, std::function<void()> work,
                     std::chrono::milliseconds latest = std::chrono::milliseconds(500));
