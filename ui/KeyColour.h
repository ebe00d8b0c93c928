#pragma once
// The skinned windows are drawn on pictures whose pure-lime pixels (the key colour) lie outside the
// window. These work on the image alone, so any thread may call them: the main window's background
// is keyed on the picture read-ahead's thread while the GUI thread builds the controls.
#include <QImage>
#include <QRegion>

// The picture's pixels that are not the key colour: the window's shape. Empty for a null picture.
QRegion KeyColourShape(const QImage& picture);

// The picture with every key-colour pixel fully transparent (premultiplied ARGB), for a window that
// a compositor draws.
QImage KeyColourTransparent(const QImage& picture);
