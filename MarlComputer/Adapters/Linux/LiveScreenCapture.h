#pragma once

#include "Adapters/ComputerAdapters.h"

#include <QImage>

namespace marl {

class X11Desktop;

// The live ScreenCapturing on X11: the process's window matched with WindowMatch::best, read with
// XComposite's redirected contents when a compositing manager runs (the window's own pixels,
// covered or not), else straight from the screen only when nothing covers it. Shared memory
// (MIT-SHM) carries the pixels where the server offers it. A covered, unmapped or unreadable
// window fails closed: never a blank or another window's image. Capture and encoding run on a
// worker thread.
class LiveScreenCapture final : public ScreenCapturing {
public:
    bool hasPermission() override;
    QCoro::Task<ComputerResult<CapturedImage>> captureWindow(qint32 pid, QRectF frame, QString title) override;

    // The blocking part of a capture, for the worker (and the benchmark).
    static ComputerResult<CapturedImage> capture(X11Desktop &x11, qint32 pid, const QRectF &frame, const QString &title);
    // The pixels of one window as an opaque image; nothing when they cannot be read.
    static std::optional<QImage> windowImage(X11Desktop &x11, quint32 window, bool useSharedMemory = true);
};

} // namespace marl
