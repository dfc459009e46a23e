#include "Workspace/WorkspacePTYView.h"

#include "Workspace/WorkspacePTYAccessible.h"

#include <QAccessible>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QQuickWindow>

namespace marl {

namespace {

std::optional<TerminalScreen::Key> terminalKey(int key)
{
    using K = TerminalScreen::Key;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return K::enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return K::tab;
    case Qt::Key_Backspace: return K::backspace;
    case Qt::Key_Escape: return K::escape;
    case Qt::Key_Up: return K::up;
    case Qt::Key_Down: return K::down;
    case Qt::Key_Left: return K::left;
    case Qt::Key_Right: return K::right;
    case Qt::Key_Insert: return K::insert;
    case Qt::Key_Delete: return K::del;
    case Qt::Key_Home: return K::home;
    case Qt::Key_End: return K::end;
    case Qt::Key_PageUp: return K::pageUp;
    case Qt::Key_PageDown: return K::pageDown;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return TerminalScreen::Key(int(K::f1) + (key - Qt::Key_F1));
    return std::nullopt;
}

int modifiers(Qt::KeyboardModifiers m)
{
    int out = TerminalScreen::none;
    if (m & Qt::ShiftModifier)
        out |= TerminalScreen::shift;
    if (m & Qt::AltModifier)
        out |= TerminalScreen::alt;
    if (m & Qt::ControlModifier)
        out |= TerminalScreen::control;
    return out;
}

QColor color(TerminalScreen::Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

TerminalScreen::Rgb rgb(const QColor &c) { return {std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue())}; }

} // namespace

WorkspacePTYView::WorkspacePTYView(std::shared_ptr<PseudoTerminal> terminal, QQuickItem *parent)
    : QQuickPaintedItem(parent), m_terminal(std::move(terminal)), m_screen(*m_terminal, initialRows, initialColumns),
      m_font(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    setObjectName(QStringLiteral("workspace.terminal.input"));
    setFlag(ItemAcceptsInputMethod, true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    setActiveFocusOnTab(true);
    m_font.setPointSizeF(12);
    m_font.setWeight(QFont::Normal);
    m_font.setStyleHint(QFont::Monospace);
    const QFontMetricsF metrics(m_font);
    // Measured over a long run: rows are drawn as runs of text, whose advances add up this way.
    m_cellWidth = std::max<qreal>(1, metrics.horizontalAdvance(QString(100, QLatin1Char('M'))) / 100);
    m_cellHeight = std::max<qreal>(1, metrics.height());
    m_ascent = metrics.ascent();
    for (int flags = 0; flags < 16; ++flags) {
        QFont &font = m_fonts[flags];
        font = m_font;
        font.setBold(flags & TerminalCell::bold);
        font.setItalic(flags & TerminalCell::italic);
        font.setUnderline(flags & TerminalCell::underline);
        font.setStrikeOut(flags & TerminalCell::strike);
    }
    setImplicitSize(640, 190);
    m_screen.onOutput = [this](const QByteArray &bytes) { send(bytes); };
    ringBell = [] { QApplication::beep(); };
    // The handoff rings once for all the bells of one report; bell() spaces those out in time.
    m_screen.onBell = [this] { bell(); };
    clipboardText = [](QClipboard::Mode mode) { return QGuiApplication::clipboard()->text(mode); };
    setClipboardText = [](QClipboard::Mode mode, const QString &text) { QGuiApplication::clipboard()->setText(text, mode); };
    connect(&m_screen, &SharedTerminalScreen::changed, this, &WorkspacePTYView::screenUpdated);
    // Screen readers hear what changed at most a few times a second, however fast the output.
    m_announceTimer.setSingleShot(true);
    m_announceTimer.setInterval(announceInterval);
    connect(&m_announceTimer, &QTimer::timeout, this, &WorkspacePTYView::announce);
    WorkspacePTYAccessible::install();
    // The first character drawn from a fallback font loads that font, 10-30 ms on a busy machine:
    // done once per process, on the turn after the first view is made, not in the middle of output.
    static bool warmed = false;
    if (!warmed) {
        warmed = true;
        QMetaObject::invokeMethod(this, &WorkspacePTYView::loadFonts, Qt::QueuedConnection);
    }
}

void WorkspacePTYView::loadFonts()
{
    // Latin, Greek, Cyrillic, box drawing, CJK, Hangul, symbols and emoji.
    static const QString sample = QString::fromUtf8("AÃ© Î©Ð¶ ââ æ¥æ¬ "
                                                    "í â ð");
    QImage scratch(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    for (const int style : {0, int(TerminalCell::bold)}) {
        painter.setFont(m_fonts[style]);
        painter.drawText(QPointF(0, 0), sample);
    }
}

WorkspacePTYView::~WorkspacePTYView()
{
    m_screen.onOutput = nullptr;
    m_screen.onBell = nullptr;
}

void WorkspacePTYView::screenUpdated()
{
    // The rows that changed are redrawn once per frame, before it is drawn, whatever the output.
    if (!m_frameQueued) {
        m_frameQueued = true;
        polish();
    }
}

void WorkspacePTYView::bell()
{
    // A flood of bells rings once per interval, as xterm does.
    const std::chrono::milliseconds now = clock->monotonic();
    if (m_lastBell && now - *m_lastBell < bellInterval)
        return;
    m_lastBell = now;
    if (ringBell)
        ringBell();
}

void WorkspacePTYView::updatePolish()
{
    m_frameQueued = false;
    const QRectF area = takeChangedArea();
    if (area.isEmpty())
        return;
    update(area.toAlignedRect());
    emit screenChanged();
    if (!m_announceTimer.isActive())
        m_announceTimer.start();
}

QRectF WorkspacePTYView::takeChangedArea()
{
    const auto [first, last] = m_screen.takeChangedRows();
    if (first < 0)
        return {};
    endSelectionOver(first, last);
    return QRectF(0, first * m_cellHeight, width(), (last - first + 1) * m_cellHeight);
}

void WorkspacePTYView::send(const QByteArray &bytes)
{
    if (!allowed() || bytes.isEmpty())
        return;
    m_terminal->write(bytes);
}

void WorkspacePTYView::insertText(const QString &text)
{
    if (!allowed())
        return;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\r' || c == U'\n')
            m_screen.key(TerminalScreen::Key::enter, TerminalScreen::none);
        else if (c < 0x20 || c == 0x7f)
            send(QByteArray(1, char(c)));
        else
            m_screen.character(c, TerminalScreen::none);
    }
}

void WorkspacePTYView::paste(const QString &text)
{
    if (!allowed())
        return;
    m_screen.paste(text);
}

void WorkspacePTYView::pasteClipboard()
{
    if (allowed() && clipboardText)
        paste(clipboardText(QClipboard::Clipboard));
}

void WorkspacePTYView::pastePrimarySelection()
{
    if (allowed() && clipboardText)
        paste(clipboardText(QClipboard::Selection));
}

QString WorkspacePTYView::selectedText() const
{
    if (!m_selection || !const_cast<WorkspacePTYView *>(this)->allowed())
        return {};
    return m_screen.text(m_selection->from, m_selection->to);
}

void WorkspacePTYView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty() && setClipboardText)
        setClipboardText(QClipboard::Clipboard, text);
}

QPoint WorkspacePTYView::cellAt(QPointF position) const
{
    return {std::clamp(int(position.x() / m_cellWidth), 0, m_screen.columns() - 1),
            std::clamp(int(position.y() / m_cellHeight), 0, m_screen.rows() - 1)};
}

void WorkspacePTYView::endSelectionOver(int first, int last)
{
    // Output over the selected rows ends the selection, whose text is no longer what is shown.
    if (m_selection && first >= 0 && first <= m_selection->to.y() && last >= m_selection->from.y())
        select(std::nullopt);
}

void WorkspacePTYView::syncScreen()
{
    m_screen.sync();
    // Rows the copy took between frames end the selection now, before anything reads it.
    const auto [first, last] = m_screen.changedRows();
    endSelectionOver(first, last);
}

void WorkspacePTYView::select(std::optional<Selection> selection)
{
    const bool had = m_selection.has_value();
    if (!had && !selection)
        return;
    m_selection = selection;
    update();
    if (had != m_selection.has_value())
        emit selectionChanged();
}

WorkspacePTYView::AccessibleRows WorkspacePTYView::accessibleRows() const
{
    AccessibleRows out;
    if (!const_cast<WorkspacePTYView *>(this)->allowed())
        return out;
    // What was parsed since the last frame is read too.
    const_cast<WorkspacePTYView *>(this)->syncScreen();
    QString text;
    std::vector<int> starts;
    for (int row = 0; row < m_screen.rows(); ++row) {
        if (row > 0)
            text += QLatin1Char('\n');
        starts.push_back(int(text.size()));
        text += m_screen.rowText(row);
    }
    // Leading and trailing line breaks go; offsets count from the first row left.
    qsizetype start = 0;
    while (start < text.size() && text.at(start) == QLatin1Char('\n'))
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    out.text = text.mid(start, end - start);
    for (int &at : starts)
        at = std::clamp(at - int(start), 0, int(out.text.size()));
    out.starts = std::move(starts);
    return out;
}

QString WorkspacePTYView::accessibilityValue() const
{
    return accessibleRows().text;
}

int WorkspacePTYView::accessibleCursorOffset() const
{
    const AccessibleRows rows = accessibleRows();
    if (rows.starts.empty())
        return 0;
    const TerminalScreen::Cursor c = m_screen.cursor();
    const int start = rows.starts[std::size_t(c.row)];
    const int next = c.row + 1 < int(rows.starts.size()) ? rows.starts[std::size_t(c.row + 1)] - 1 : int(rows.text.size());
    // Cells before the cursor as rowText writes them, in UTF-16 units.
    int column = 0;
    const TerminalCell *cells = m_screen.cells(c.row);
    for (int x = 0; x < c.column && x < m_screen.columns(); ++x) {
        const TerminalCell &cell = cells[x];
        if (cell.width == 0)
            continue;
        if (cell.chars[0] == 0 || (cell.flags & TerminalCell::concealed)) {
            column += cell.width;
            continue;
        }
        for (const char32_t point : cell.chars)
            column += point == 0 ? 0 : point >= 0x10000 ? 2 : 1;
    }
    return std::clamp(start + column, 0, std::max(start, next));
}

QRectF WorkspacePTYView::accessibleCharacterRect(int offset) const
{
    const AccessibleRows rows = accessibleRows();
    if (rows.starts.empty() || offset < 0 || offset >= rows.text.size())
        return {};
    int row = 0;
    while (row + 1 < int(rows.starts.size()) && rows.starts[std::size_t(row + 1)] <= offset)
        ++row;
    const int column = std::min(offset - rows.starts[std::size_t(row)], m_screen.columns() - 1);
    return QRectF(column * m_cellWidth, row * m_cellHeight, m_cellWidth, m_cellHeight);
}

void WorkspacePTYView::announce()
{
    // What changed since the last announcement, as one removal and insertion between the common
    // start and end of the two texts, so a typed letter is heard as that letter.
    const QString now = accessibilityValue();
    if (now == m_announced || !QAccessible::isActive()) {
        m_announced = now;
        return;
    }
    if (now.isEmpty() && !allowed()) {
        m_announced.clear(); // hidden: nothing to hear until it shows again
        return;
    }
    const QString &before = m_announced;
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < now.size() && before.at(prefix) == now.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < now.size() - prefix
           && before.at(before.size() - 1 - suffix) == now.at(now.size() - 1 - suffix))
        ++suffix;
    QAccessibleTextUpdateEvent event(this, int(prefix), before.mid(prefix, before.size() - prefix - suffix),
                                     now.mid(prefix, now.size() - prefix - suffix));
    m_announced = now;
    QAccessible::updateAccessibility(&event);
}

void WorkspacePTYView::focusIfRequested()
{
    if (!focusRequested || !window())
        return;
    QPointer<WorkspacePTYView> view(this);
    QPointer<QQuickWindow> target(window());
    QMetaObject::invokeMethod(
        this,
        [view, target] {
            if (!view || !target || !view->focusRequested || view->window() != target || !view->allowed())
                return;
            view->focusRequested = false;
            if (target->activeFocusItem() != view)
                view->m_previous = target->activeFocusItem();
            view->forceActiveFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void WorkspacePTYView::returnFocus()
{
    focusRequested = false;
    QQuickWindow *w = window();
    if (!w || !hasActiveFocus())
        return;
    if (m_previous && m_previous->window() == w && m_previous != this)
        m_previous->forceActiveFocus(Qt::OtherFocusReason);
    else
        setFocus(false);
}

void WorkspacePTYView::setColors(const QColor &background, const QColor &foreground)
{
    m_screen.setDefaultColors(rgb(foreground), rgb(background));
    setFillColor(background);
    update();
}

void WorkspacePTYView::keyPressEvent(QKeyEvent *event)
{
    if (!allowed()) {
        event->accept();
        return;
    }
    const int mods = modifiers(event->modifiers());
    // The Linux terminal keys for the clipboard; Ctrl+V and Ctrl+C stay the program's.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool controlShift = held == (Qt::ControlModifier | Qt::ShiftModifier);
    if (controlShift && event->key() == Qt::Key_V) {
        pasteClipboard();
    } else if (controlShift && event->key() == Qt::Key_C) {
        copy();
    } else if (held == Qt::ShiftModifier && event->key() == Qt::Key_Insert) {
        pastePrimarySelection();
    } else if (event->key() == Qt::Key_Menu && held == Qt::NoModifier) {
        const TerminalScreen::Cursor c = m_screen.cursor();
        emit contextMenuRequested(QPointF((c.column + 1) * m_cellWidth, (c.row + 1) * m_cellHeight));
    } else if (const auto key = terminalKey(event->key())) {
        m_screen.key(*key, mods);
    } else if ((event->modifiers() & Qt::ControlModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        m_screen.character(char32_t(U'a' + (event->key() - Qt::Key_A)), mods);
    } else if (!event->text().isEmpty()) {
        for (const char32_t c : event->text().toUcs4()) {
            if (c >= 0x20 && c != 0x7f)
                m_screen.character(c, mods & ~TerminalScreen::shift);
        }
    }
    event->accept();
}

void WorkspacePTYView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty())
        insertText(event->commitString());
    event->accept();
}

QVariant WorkspacePTYView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return true;
    if (query == Qt::ImCursorRectangle) {
        const TerminalScreen::Cursor c = m_screen.cursor();
        return QRectF(c.column * m_cellWidth, c.row * m_cellHeight, m_cellWidth, m_cellHeight);
    }
    return QQuickPaintedItem::inputMethodQuery(query);
}

void WorkspacePTYView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        m_frameQueued = false;
        update();
        focusIfRequested();
    }
    // The cursor is drawn only while the view has the focus.
    if (change == ItemActiveFocusHasChanged) {
        const TerminalScreen::Cursor c = m_screen.cursor();
        update(QRectF(0, c.row * m_cellHeight, width(), m_cellHeight).toAlignedRect());
    }
}

void WorkspacePTYView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    const int columns = int(newGeometry.width() / m_cellWidth);
    const int rows = int(newGeometry.height() / m_cellHeight);
    // A view not laid out yet would cut the screen (and what it shows) to a sliver.
    if (columns < minimumColumns || rows < minimumRows || (columns == m_screen.columns() && rows == m_screen.rows()))
        return;
    select(std::nullopt);
    m_screen.resize(rows, columns);
    m_terminal->resize(columns, rows);
    update();
}

void WorkspacePTYView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    event->accept();
    switch (event->button()) {
    case Qt::LeftButton:
        // Output parsed so far, reported or not, is taken now: what changed before the selection
        // began cannot end it.
        updatePolish();
        select(std::nullopt);
        m_selectionAnchor = cellAt(event->position());
        break;
    case Qt::MiddleButton: pastePrimarySelection(); break;
    case Qt::RightButton: emit contextMenuRequested(event->position()); break;
    default: break;
    }
}

void WorkspacePTYView::dragSelection(QPointF position)
{
    // From the cell the button went down on to the one under the pointer, in reading order; a
    // click that does not leave its cell selects nothing.
    const QPoint at = cellAt(position);
    const QPoint anchor = *m_selectionAnchor;
    if (at == anchor && !m_selection)
        return;
    const bool forward = at.y() > anchor.y() || (at.y() == anchor.y() && at.x() >= anchor.x());
    select(Selection{forward ? anchor : at, forward ? at : anchor});
}

void WorkspacePTYView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_selectionAnchor)
        dragSelection(event->position());
}

void WorkspacePTYView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !m_selectionAnchor)
        return;
    dragSelection(event->position());
    m_selectionAnchor.reset();
    // What is selected becomes the primary selection, for the middle button of any program.
    const QString text = selectedText();
    if (!text.isEmpty() && setClipboardText)
        setClipboardText(QClipboard::Selection, text);
}

bool WorkspacePTYView::fitsCell(char32_t point, int style) const
{
    if (point < 0x80)
        return true;
    if (point > 0xffff)
        return false;
    const quint32 key = quint32(point) | quint32(style) << 16;
    if (const auto known = m_fitsCell.constFind(key); known != m_fitsCell.cend())
        return *known;
    // A character the font itself has, as wide as a column: a run of them stays on the grid. One
    // from a fallback font is drawn on its own.
    const QFontMetricsF metrics(m_fonts[style]);
    const bool fits = metrics.inFontUcs4(point) && std::abs(metrics.horizontalAdvance(QChar(char16_t(point))) - m_cellWidth) < 0.02;
    m_fitsCell.insert(key, fits);
    return fits;
}

void WorkspacePTYView::paint(QPainter *painter)
{
    const QColor background = color(m_screen.defaultBackground());
    int firstRow = 0;
    int lastRow = m_screen.rows() - 1;
    if (painter->hasClipping()) {
        const QRectF clip = painter->clipBoundingRect();
        firstRow = std::max(0, int(clip.top() / m_cellHeight));
        lastRow = std::min(lastRow, int(clip.bottom() / m_cellHeight));
    }
    if (firstRow > lastRow)
        return;
    painter->fillRect(QRectF(0, firstRow * m_cellHeight, width(), (lastRow - firstRow + 1) * m_cellHeight), background);
    const int columns = m_screen.columns();
    QString run;
    run.reserve(columns);
    for (int row = firstRow; row <= lastRow; ++row) {
        const TerminalCell *cells = m_screen.cells(row);
        const qreal top = row * m_cellHeight;
        for (int column = 0; column < columns;) {
            const TerminalCell &cell = cells[column];
            if (cell.width == 0) {
                ++column;
                continue;
            }
            // Cells alike in colours and style, each one column of a character the font draws one
            // column wide, go out as one text run.
            int end = column + 1;
            const int style = cell.flags & (TerminalCell::bold | TerminalCell::italic);
            const bool plain = cell.width == 1 && cell.chars[1] == 0 && fitsCell(cell.chars[0], style);
            if (plain) {
                while (end < columns) {
                    const TerminalCell &next = cells[end];
                    if (next.width != 1 || next.chars[1] != 0 || next.foreground != cell.foreground
                        || next.background != cell.background || next.flags != cell.flags || !fitsCell(next.chars[0], style))
                        break;
                    ++end;
                }
            }
            QColor fg = color(m_screen.resolve(cell.foreground, true));
            QColor bg = cell.background == 0 ? background : color(m_screen.resolve(cell.background, false));
            if (cell.flags & TerminalCell::reverse)
                std::swap(fg, bg);
            const int span = plain ? end - column : cell.width;
            const QRectF box(column * m_cellWidth, top, m_cellWidth * span, m_cellHeight);
            if (bg != background)
                painter->fillRect(box, bg);
            run.clear();
            bool inked = false;
            if (plain) {
                for (int c = column; c < end; ++c) {
                    const char32_t point = cells[c].chars[0];
                    inked = inked || (point != 0 && point != U' ');
                    run += QChar(point ? char16_t(point) : u' ');
                }
            } else {
                inked = true;
                for (const char32_t point : cell.chars) {
                    if (!point)
                        break;
                    run += QString::fromUcs4(&point, 1);
                }
            }
            // Concealed text keeps its background and shows nothing else.
            const bool concealed = cell.flags & TerminalCell::concealed;
            const bool decorated = cell.flags & (TerminalCell::underline | TerminalCell::strike);
            if (!concealed && (decorated || inked)) {
                painter->setFont(m_fonts[cell.flags & 15]);
                painter->setPen(fg);
                painter->drawText(QPointF(box.left(), top + m_ascent), run);
            }
            column += span;
        }
    }
    paintSelection(painter, firstRow, lastRow);
    const TerminalScreen::Cursor cursor = m_screen.cursor();
    if (cursor.visible && hasActiveFocus() && cursor.row >= firstRow && cursor.row <= lastRow) {
        QColor c = color(m_screen.defaultForeground());
        c.setAlphaF(0.6);
        painter->fillRect(QRectF(cursor.column * m_cellWidth, cursor.row * m_cellHeight, m_cellWidth, m_cellHeight), c);
    }
}

void WorkspacePTYView::paintSelection(QPainter *painter, int firstRow, int lastRow)
{
    if (!m_selection)
        return;
    QColor shade = color(m_screen.defaultForeground());
    shade.setAlphaF(0.3);
    for (int row = std::max(firstRow, m_selection->from.y()); row <= std::min(lastRow, m_selection->to.y()); ++row) {
        const int from = row == m_selection->from.y() ? m_selection->from.x() : 0;
        const int to = row == m_selection->to.y() ? m_selection->to.x() : m_screen.columns() - 1;
        painter->fillRect(QRectF(from * m_cellWidth, row * m_cellHeight, (to - from + 1) * m_cellWidth, m_cellHeight), shade);
    }
}

} // namespace marl
