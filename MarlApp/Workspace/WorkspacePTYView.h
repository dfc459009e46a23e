#pragma once

#include "Runtime/Clock.h"
#include "Terminal/PseudoTerminal.h"
#include "Terminal/SharedTerminalScreen.h"

#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>

#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace marl {

// The local workspace terminal: the screen of one pseudo-terminal painted in the fixed system
// font, with every keystroke, insertion, paste and accessibility read behind one gate. The output
// is read and parsed on the terminal's own thread; the view draws, selects and reads the rows it
// was handed (SharedTerminalScreen), and types and pastes through that screen. It takes focus
// through a queued call once it is in a window, and hands focus back to the item that had it.
// Only the terminal session creates it.
class WorkspacePTYView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The workspace terminal session creates its view.")
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
public:
    WorkspacePTYView(std::shared_ptr<PseudoTerminal> terminal, QQuickItem *parent = nullptr);
    ~WorkspacePTYView() override;

    // Asked on every keystroke, insertion, paste, accessibility read and deferred focus.
    std::function<bool()> acceptsLocalInput = [] { return false; };
    bool focusRequested = false;
    // What the terminal's bell does: the system beep, at most once per interval however many
    // bells the output holds.
    std::function<void()> ringBell;
    static constexpr std::chrono::milliseconds bellInterval{200};
    // The clock that interval is read on (the session hands in its own).
    Clock *clock = &Clock::system();
    // The clipboard and the primary selection; tests may hand in their own.
    std::function<QString(QClipboard::Mode)> clipboardText;
    std::function<void(QClipboard::Mode, const QString &)> setClipboardText;

    PseudoTerminal &terminal() const { return *m_terminal; }
    const std::shared_ptr<PseudoTerminal> &terminalHandle() const { return m_terminal; }
    SharedTerminalScreen &screen() { return m_screen; }

    // Text from the input system, pasted text, and the bytes the screen wants to write.
    void insertText(const QString &text);
    Q_INVOKABLE void paste(const QString &text);
    // Ctrl+Shift+V and the menu paste the clipboard; Shift+Insert and the middle button the
    // primary selection.
    Q_INVOKABLE void pasteClipboard();
    void pastePrimarySelection();
    // What the mouse selected, read from the handed rows (empty when input is not allowed); Copy
    // puts it on the clipboard.
    bool hasSelection() const { return m_selection.has_value(); }
    QString selectedText() const;
    Q_INVOKABLE void copy();
    void send(const QByteArray &bytes);
    // The visible rows when input is allowed; empty otherwise.
    QString accessibilityValue() const;
    // Where the screen's cursor is in that text, and the box of one of its characters.
    int accessibleCursorOffset() const;
    QRectF accessibleCharacterRect(int offset) const;
    static constexpr std::chrono::milliseconds announceInterval{250};

    void focusIfRequested();
    void returnFocus();
    QQuickItem *previousFocus() const { return m_previous; }

    Q_INVOKABLE void setColors(const QColor &background, const QColor &foreground);
    // Draws the rows the painter's clip covers (all of them without a clip).
    void paint(QPainter *painter) override;
    // The band of rows that changed since the last call, empty when none did; what one frame
    // redraws. A selection over those rows ends.
    QRectF takeChangedArea();

    static constexpr int initialColumns = 80;
    static constexpr int initialRows = 11;
    static constexpr int minimumColumns = 10;
    static constexpr int minimumRows = 2;

signals:
    void screenChanged();
    void selectionChanged();
    // The right button or the menu key, at this point of the view.
    void contextMenuRequested(QPointF position);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void updatePolish() override;

private:
    struct AccessibleRows {
        QString text;
        std::vector<int> starts; // where each row begins in text
    };
    AccessibleRows accessibleRows() const;
    struct Selection {
        QPoint from, to; // cells as (column, row), both included, from before to
    };
    void announce();
    void bell();
    QPoint cellAt(QPointF position) const;
    void select(std::optional<Selection> selection);
    void endSelectionOver(int firstRow, int lastRow);
    void syncScreen();
    void dragSelection(QPointF position);
    void paintSelection(QPainter *painter, int firstRow, int lastRow);
    void loadFonts();
    bool fitsCell(char32_t point, int style) const;
    void screenUpdated();
    bool allowed() const { return acceptsLocalInput && acceptsLocalInput(); }

    std::shared_ptr<PseudoTerminal> m_terminal;
    SharedTerminalScreen m_screen;
    QFont m_font;
    qreal m_cellWidth = 7;
    qreal m_cellHeight = 14;
    qreal m_ascent = 11;
    QFont m_fonts[16]; // by bold, italic, underline and strike
    QPointer<QQuickItem> m_previous;
    bool m_frameQueued = false;
    mutable QHash<quint32, bool> m_fitsCell; // by code point and style
    QTimer m_announceTimer;
    QString m_announced; // the text assistive technology last heard of
    std::optional<std::chrono::milliseconds> m_lastBell;
    std::optional<QPoint> m_selectionAnchor; // where the left button went down
    std::optional<Selection> m_selection;
};

} // namespace marl
