#pragma once

#include <QAccessible>
#include <QAccessibleInterface>

namespace marl {

class WorkspacePTYView;

// What assistive technology gets for the terminal view: Qt Quick's own interface for the item
// (its place in the tree, role, name, state and box) with the visible rows as its value and as
// the text of a text interface, both empty while the view takes no input.
class WorkspacePTYAccessible final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    WorkspacePTYAccessible(WorkspacePTYView *view, QAccessibleInterface *inner);
    ~WorkspacePTYAccessible() override;

    // Makes the view's interface this one from now on (the last factory installed is asked first).
    static void install();

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The text interface: the rows are read, never selected or edited through it.
    void selection(int, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override;
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    QString content() const;

    WorkspacePTYView *m_view;
    QAccessibleInterface *m_inner;
    QAccessible::Id m_innerId;
};

} // namespace marl
