#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace marl {

class DictationController;

// The floating window of the overlay: override-redirect, never focused, click-through except
// for the recovery card, at the bottom centre of the screen under the pointer. X11 cannot keep
// it out of screen capture.
class DictationOverlayWindow : public QObject {
    Q_OBJECT
public:
    DictationOverlayWindow(DictationController *controller, QQmlEngine *engine, QObject *parent = nullptr);
    ~DictationOverlayWindow() override;

    // Null until dictation first shows the overlay.
    QQuickView *view() const { return m_view.get(); }

private:
    void update();
    QQuickView *ensureView();

    QPointer<DictationController> m_controller;
    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickView> m_view;
};

} // namespace marl
