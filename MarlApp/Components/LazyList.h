#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QAbstractItemModel;
class QModelIndex;
class QAccessibleInterface;
class QQuickItem;
class QQuickWindow;

namespace marl {

// A ListView that makes only the rows near the screen, read and tabbed as if it made them all:
//     ListView { LazyList.nameRole: "speaker"; LazyList.textRole: "spoken" ... }
// A screen reader gets one list item per model row in the model's order: the row's own delegate
// while it is made, else a stand-in named by the row's `nameRole` that holds its `textRole` as
// one static text. Tab and Shift+Tab from a row's last (first) control go on to the next row
// (the one before) that has a control: a row not made is scrolled into view first, which makes
// it. The delegate declares `required property int index`; its accessible element is its
// `accessibleRow` item when it has one, else the delegate itself.
class LazyList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LazyList is an attached property of a ListView")
    QML_ATTACHED(marl::LazyList)
    Q_PROPERTY(QString nameRole READ nameRole WRITE setNameRole NOTIFY rolesChanged)
    Q_PROPERTY(QString textRole READ textRole WRITE setTextRole NOTIFY rolesChanged)
    // The role that names a row for as long as it stays, so a reader keeps its stand-in.
    Q_PROPERTY(QString keyRole READ keyRole WRITE setKeyRole NOTIFY rolesChanged)
public:
    explicit LazyList(QObject *parent = nullptr);
    ~LazyList() override;
    static LazyList *qmlAttachedProperties(QObject *object);

    QString nameRole() const { return m_nameRole; }
    void setNameRole(const QString &role);
    QString textRole() const { return m_textRole; }
    void setTextRole(const QString &role);
    QString keyRole() const { return m_keyRole; }
    void setKeyRole(const QString &role);

    // What the accessible list asks.
    QQuickItem *view() const { return m_view; }
    QAbstractItemModel *model() const;
    int count() const;
    // The accessible element of the row's delegate while it is made, else null.
    QQuickItem *madeRow(int row) const;
    // The row whose delegate holds the item, -1 when none does.
    int rowOf(const QQuickItem *item) const;
    QString rowName(int row) const;
    QString rowText(int row) const;
    QString rowKey(int row) const;
    // The stand-in a reader gets for a row not made; kept while its key stays.
    QAccessibleInterface *standIn(int row);
    // The row that holds the key now, -1 when none does.
    int rowOfKey(const QString &key) const;

    // The list that holds a view, if it has one.
    static LazyList *of(const QObject *view);

signals:
    void rolesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void watchModel();
    void dropStandInsOf(const QModelIndex &parent, int first, int last);

private:
    void watchWindow();
    void renewAll();
    void dropGoneStandIns();
    void dropStandInsFrom(int first);
    QHash<QString, unsigned int>::iterator dropStandIn(QHash<QString, unsigned int>::iterator at);
    // The roles are looked up once after a change that may bring new ones, the rows of the keys
    // once after a change of rows.
    void forgetRoles();
    void forgetRows();
    void knowRoles() const;
    int keyRoleId() const;
    QQuickItem *contentItem() const;
    QQuickItem *delegateOf(const QQuickItem *item) const;
    // Moves the focus from the row `from` (-1: above the rows, count(): below them) to the next
    // control of a row in that direction, making rows as it goes; false when no row has one.
    bool tabFrom(int from, bool forward);
    QQuickItem *controlIn(QQuickItem *delegate, bool first) const;
    int roleNamed(const QString &name) const;

    QPointer<QQuickItem> m_view;
    QPointer<QQuickWindow> m_window;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_modelConnections;
    QString m_nameRole;
    QString m_textRole;
    QString m_keyRole = QStringLiteral("key");
    QHash<QString, unsigned int> m_standIns; // by the row's key
    mutable bool m_rolesKnown = false;
    mutable int m_keyId = -1;
    mutable int m_nameId = -1;
    mutable int m_textId = -1;
    mutable bool m_rowsKnown = false;
    mutable QHash<QString, int> m_rows; // each key's row
};

} // namespace marl
