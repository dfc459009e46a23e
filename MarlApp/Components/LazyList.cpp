#include "Components/LazyList.h"

#include "Components/ForwardingAccessible.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace marl {

namespace {

// Maps a view to the LazyList attached to it, so that the factory, which is handed a bare object,
// can find its list. The constructor adds the entry and the destructor takes it out.
QHash<const QObject *, LazyList *> &lists()
{
    static QHash<const QObject *, LazyList *> views; // main thread only, as the accessibility calls are
    return views;
}

// True while Qt's own interface for a view is asked for. The factory then declines; otherwise the
// query would come back to it for the same object and recurse without end.
bool makingInner = false;

QAccessibleInterface *qtInterface(QObject *object)
{
    makingInner = true;
    QAccessibleInterface *inner = QAccessible::queryAccessibleInterface(object);
    makingInner = false;
    return inner;
}

// The words of a row not made, as one static text.
class TextStandIn final : public QAccessibleInterface {
public:
    // Keeps a plain pointer to its row. That holds because the row's destructor deletes this text,
    // so the text does not outlive it.
    TextStandIn(QAccessibleInterface *row, QString text) : m_row(row), m_text(std::move(text)) {}
    bool isValid() const override { return m_row->isValid(); }
    // With no QObject behind it, the text is known to QAccessible by the id it gets at
    // registration.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_row->window(); }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override { return {}; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_row; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        // As a made row scrolled away reads: off the screen.
        QAccessible::State state;
        state.readOnly = true;
        state.offscreen = true;
        return state;
    }

    QAccessibleInterface *m_row;
    QString m_text;
};

// A row that has no delegate: its name and its words from the model. It follows its row by the
// row's key (a persistent index for each would cost every removal a pass over all of them).
class RowStandIn final : public QAccessibleInterface {
public:
    RowStandIn(LazyList *list, QString key) : m_list(list), m_key(std::move(key)) {}
    // The text child is registered apart from the row, so it has to be deleted along with it.
    ~RowStandIn() override
    {
        if (m_textId)
            QAccessible::deleteAccessibleInterface(m_textId);
    }

    // Looked up at each call rather than stored, so a row that moved is still found under its key.
    // It is -1 once the key has left the model or the list is gone, and isValid() turns false with
    // it.
    int row() const { return m_list ? m_list->rowOfKey(m_key) : -1; }
    bool isValid() const override { return m_list && m_list->view() && row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list && m_list->view() ? m_list->view()->window() : nullptr; }
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation) const override { return {}; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        // Asks through QAccessible rather than keeping a pointer, so the answer is the view's
        // current interface, the one whose children include this row.
        return m_list && m_list->view() ? QAccessible::queryAccessibleInterface(m_list->view()) : nullptr;
    }
    // A row has one child when the model has words for it and none when they are empty; child(),
    // childCount() and indexOfChild() all decide this through words().
    QAccessibleInterface *child(int index) const override { return index == 0 ? words() : nullptr; }
    int childCount() const override { return words() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *child) const override { return child && child == words() ? 0 : -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_list->rowName(row()) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        // As a made row scrolled away reads: off the screen.
        QAccessible::State state;
        state.readOnly = true;
        state.offscreen = true;
        return state;
    }

private:
    // Made at the first question and again when the row's words changed.
    TextStandIn *words() const
    {
        const QString text = isValid() ? m_list->rowText(row()) : QString();
        auto *made = m_textId ? static_cast<TextStandIn *>(QAccessible::accessibleInterface(m_textId)) : nullptr;
        // A text made earlier stays registered while the words are empty, and is used again when
        // the row has words once more.
        if (text.isEmpty())
            return nullptr;
        if (made && made->m_text == text)
            return made;
        // Changed in place, so the child keeps its id, and a client that holds it reads the new
        // words.
        if (made) {
            made->m_text = text;
            return made;
        }
        made = new TextStandIn(const_cast<RowStandIn *>(this), text);
        m_textId = QAccessible::registerAccessibleInterface(made);
        return made;
    }

    // A guarded pointer: a client may still hold this interface after the list is destroyed, and
    // it then reads as invalid.
    QPointer<LazyList> m_list;
    QString m_key;
    // Zero until a text is made. The id is kept instead of a pointer because looking up an id that
    // is no longer registered gives null.
    mutable QAccessible::Id m_textId = 0;
};

// The view: its own children (what sits above and below the rows, its scroll bar) around one
// child per model row.
class ViewAccessible final : public ForwardingAccessible {
public:
    ViewAccessible(LazyList *list, QAccessibleInterface *inner) : ForwardingAccessible(inner), m_list(list) {}

    // Indexes run through the children before the rows, then the model rows, then the rest. With 2
    // before, 100 rows and 1 after, index 1 is in `before`, index 57 is row 55, and index 102 is
    // the first of `after`; 103 is out of range and gives null.
    QAccessibleInterface *child(int index) const override
    {
        const Around around = this->around();
        const int rows = m_list ? m_list->count() : 0;
        if (index < 0)
            return nullptr;
        if (index < around.before.size())
            return around.before.at(index);
        index -= int(around.before.size());
        if (index < rows)
            return row(index);
        return around.after.value(index - rows);
    }
    int childCount() const override
    {
        const Around around = this->around();
        return int(around.before.size() + around.after.size()) + (m_list ? m_list->count() : 0);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !m_list)
            return -1;
        const Around around = this->around();
        int row = -1;
        if (const auto *standIn = dynamic_cast<const RowStandIn *>(child))
            row = standIn->row();
        else if (const auto *item = qobject_cast<const QQuickItem *>(child->object()))
            row = m_list->madeRow(m_list->rowOf(item)) == item ? m_list->rowOf(item) : -1;
        if (row >= 0)
            return int(around.before.size()) + row;
        if (const qsizetype at = around.before.indexOf(const_cast<QAccessibleInterface *>(child)); at >= 0)
            return int(at);
        if (const qsizetype at = around.after.indexOf(const_cast<QAccessibleInterface *>(child)); at >= 0)
            return int(around.before.size()) + m_list->count() + int(at);
        return -1;
    }

private:
    struct Around {
        QList<QAccessibleInterface *> before;
        QList<QAccessibleInterface *> after;
    };
    // Qt's children that are not rows: those placed above the first row's place, and the rest.
    Around around() const
    {
        // Worked out anew for each question, since the view's children change as delegates come
        // and go.
        Around around;
        if (!m_list || !m_list->view())
            return around;
        QQuickItem *view = m_list->view();
        auto *content = view->property("contentItem").value<QQuickItem *>();
        const qreal originY = view->property("originY").toReal();
        const int count = inner()->childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *node = inner()->child(i);
            if (!node)
                continue;
            auto *item = qobject_cast<QQuickItem *>(node->object());
            // Items inside a row are left out here, because row() supplies them; otherwise a made
            // row would be listed twice.
            if (item && m_list->rowOf(item) >= 0)
                continue;
            // Positions are compared in the content's coordinates, so scrolling does not change
            // the side a child falls on. A child outside the content item, such as a scroll bar,
            // or one without an item goes after the rows.
            const bool above = item && content && content->isAncestorOf(item) && item->mapToItem(content, QPointF()).y() < originY;
            (above ? around.before : around.after).append(node);
        }
        return around;
    }
    // A made row is preferred, as its delegate has real controls and a place on the screen. The
    // same index may therefore give a different interface once the row's delegate is made or
    // released.
    QAccessibleInterface *row(int index) const
    {
        if (QQuickItem *made = m_list->madeRow(index))
            return QAccessible::queryAccessibleInterface(made);
        return m_list->standIn(index);
    }

    QPointer<LazyList> m_list;
};

// Returning null leaves the object to Qt's other factories, which is what happens for objects
// without a LazyList.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    if (makingInner || !object)
        return nullptr;
    LazyList *list = LazyList::of(object);
    if (!list)
        return nullptr;
    QAccessibleInterface *inner = qtInterface(object);
    return inner ? new ViewAccessible(list, inner) : nullptr;
}

constexpr int positionContain = 4; // ListView.Contain

// Whether `a` comes before `b` in the item tree's order, the order Tab follows.
bool precedes(const QQuickItem *a, const QQuickItem *b)
{
    QList<const QQuickItem *> above;
    for (const QQuickItem *up = a; up; up = up->parentItem())
        above.prepend(up);
    QList<const QQuickItem *> below;
    for (const QQuickItem *up = b; up; up = up->parentItem())
        below.prepend(up);
    qsizetype shared = 0;
    while (shared < above.size() && shared < below.size() && above.at(shared) == below.at(shared))
        ++shared;
    // Nothing shared means separate trees, which have no order between them.
    if (shared == 0)
        return false;
    // One path is the start of the other here. For the same item both are used up, and the answer
    // is false.
    if (shared == above.size() || shared == below.size())
        return shared == above.size() && shared < below.size(); // an ancestor comes first
    const QList<QQuickItem *> children = above.at(shared - 1)->childItems();
    return children.indexOf(above.at(shared)) < children.indexOf(below.at(shared));
}

} // namespace

LazyList::LazyList(QObject *parent) : QObject(parent), m_view(qobject_cast<QQuickItem *>(parent))
{
    // The static makes the first LazyList install the factory for the whole process; later ones
    // find it done.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
    if (!m_view)
        return;
    // Comes before any query below, since the factory knows the view only through this entry.
    lists().insert(m_view, this);
    // An interface made before this would go on without the rows not made.
    if (QAccessible::isActive())
        if (QAccessibleInterface *earlier = QAccessible::queryAccessibleInterface(m_view); earlier && !dynamic_cast<ViewAccessible *>(earlier))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(earlier));
    connect(m_view, &QQuickItem::windowChanged, this, &LazyList::watchWindow);
    // A ListView says when its model changes; the rows' roles are looked up again then.
    if (m_view->metaObject()->indexOfSignal("modelChanged()") >= 0)
        connect(m_view, SIGNAL(modelChanged()), this, SLOT(watchModel()));
    // A changed role name goes through watchModel() too, which forgets the role ids even when the
    // model is the same.
    connect(this, &LazyList::rolesChanged, this, &LazyList::watchModel);
    // The signals above report changes alone, so the window and model that are already set are
    // taken up here.
    watchWindow();
    watchModel();
}

LazyList::~LazyList()
{
    if (m_window)
        m_window->removeEventFilter(this);
    // The map holds ids, and deleting the interfaces behind them is up to this list.
    for (const unsigned int id : std::as_const(m_standIns))
        QAccessible::deleteAccessibleInterface(id);
    // Searched by value, not by view: the view is the parent, and a parent deletes its children
    // while it is being destroyed itself. An entry left behind would give a later object at the
    // same address a dangling list.
    for (auto it = lists().begin(); it != lists().end();) {
        if (it.value() == this)
            it = lists().erase(it);
        else
            ++it;
    }
}

LazyList *LazyList::qmlAttachedProperties(QObject *object)
{
    // The object becomes the parent, so the LazyList lives as long as the view it is attached to.
    return new LazyList(object);
}

LazyList *LazyList::of(const QObject *view)
{
    return lists().value(view);
}

// The name is turned into a role id when a row is next asked about; rolesChanged makes the id
// found earlier be forgotten. The text and key roles work the same way.
void LazyList::setNameRole(const QString &role)
{
    if (role == m_nameRole)
        return;
    m_nameRole = role;
    emit rolesChanged();
}

void LazyList::setTextRole(const QString &role)
{
    if (role == m_textRole)
        return;
    m_textRole = role;
    emit rolesChanged();
}

void LazyList::setKeyRole(const QString &role)
{
    if (role == m_keyRole)
        return;
    m_keyRole = role;
    emit rolesChanged();
}

// The filter sits on the window because it sees a key there before the focused item does,
// including when the focus is outside the list. It moves along when the view changes windows.
void LazyList::watchWindow()
{
    QQuickWindow *window = m_view ? m_view->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void LazyList::watchModel()
{
    // Before the early return, since a role name may have changed while the model stayed.
    forgetRoles();
    QAbstractItemModel *now = model();
    if (now == m_model)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = now;
    dropGoneStandIns();
    if (!now)
        return;
    // Rows go one at a time when a long list is replaced: each removal drops only its own rows'
    // stand-ins, found by their keys while the rows are still there, and leaves the rest to find
    // their rows again when next asked.
    const auto moved = [this](int from) {
        forgetRows();
        // Without a key role a stand-in is named by its row, which the rows from here on no
        // longer have.
        if (keyRoleId() < 0)
            dropStandInsFrom(from);
    };
    // The two removal signals share the work: keys can still be read before the rows go, while row
    // numbers are right only afterwards.
    m_modelConnections << connect(now, &QAbstractItemModel::rowsAboutToBeRemoved, this, &LazyList::dropStandInsOf)
                       << connect(now, &QAbstractItemModel::rowsRemoved, this, [moved](const QModelIndex &, int first, int) { moved(first); })
                       // A list model learns its roles from its first rows.
                       << connect(now, &QAbstractItemModel::rowsInserted, this,
                                  [this, moved](const QModelIndex &, int first, int) {
                                      forgetRoles();
                                      moved(first);
                                  })
                       << connect(now, &QAbstractItemModel::rowsMoved, this,
                                  [moved](const QModelIndex &, int start, int, const QModelIndex &, int row) { moved(std::min(start, row)); })
                       << connect(now, &QAbstractItemModel::dataChanged, this,
                                  [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                                      if (roles.isEmpty() || roles.contains(keyRoleId())) {
                                          forgetRows();
                                          dropGoneStandIns();
                                      }
                                  })
                       << connect(now, &QAbstractItemModel::modelReset, this, &LazyList::renewAll)
                       << connect(now, &QAbstractItemModel::layoutChanged, this, &LazyList::renewAll);
}

// After a reset or a new layout any row may be elsewhere. The caches go first, because
// dropGoneStandIns() looks keys up through them.
void LazyList::renewAll()
{
    forgetRoles();
    dropGoneStandIns();
}

// The map of rows is built from the key role's values, so it cannot outlast the role ids.
void LazyList::forgetRoles()
{
    m_rolesKnown = false;
    forgetRows();
}

// Clearing is all that happens at a change; rowOfKey() fills the map again when it is next asked.
// A run of removals with no question between them therefore costs no pass over the rows.
void LazyList::forgetRows()
{
    m_rowsKnown = false;
    m_rows.clear();
}

// Has to run before m_keyId, m_nameId or m_textId is read. A role not found is remembered as -1 as
// well, which is why inserted rows must make the roles be forgotten.
void LazyList::knowRoles() const
{
    if (m_rolesKnown)
        return;
    m_keyId = roleNamed(m_keyRole);
    m_nameId = roleNamed(m_nameRole);
    m_textId = roleNamed(m_textRole);
    m_rolesKnown = true;
}

// A negative result means that there is no key role and keys are row numbers written as text;
// several methods choose their way of working by it.
int LazyList::keyRoleId() const
{
    knowRoles();
    return m_keyId;
}

int LazyList::rowOfKey(const QString &key) const
{
    const int rows = count();
    // Without a key role the key is the row number: "12" gives 12 while there are at least 13
    // rows, and -1 otherwise.
    if (keyRoleId() < 0) {
        bool ok = false;
        const int row = key.toInt(&ok);
        return ok && row >= 0 && row < rows ? row : -1;
    }
    if (!m_rowsKnown) {
        // Built once after a change, in one pass over the rows; the first row with a key has it.
        const QAbstractItemModel *m = model();
        m_rows.clear();
        m_rows.reserve(rows);
        // From the last row to the first, because an insert replaces an earlier entry. For the
        // keys a, b, a the map ends with a at row 0 and b at row 1.
        for (int row = rows - 1; row >= 0; --row)
            m_rows.insert(m->index(row, 0).data(m_keyId).toString(), row);
        m_rowsKnown = true;
    }
    return m_rows.value(key, -1);
}

// The interface may already be gone, so its id is checked before it is deleted. Returns the
// iterator after the erased entry, so a caller can go on with its loop.
QHash<QString, unsigned int>::iterator LazyList::dropStandIn(QHash<QString, unsigned int>::iterator at)
{
    if (QAccessible::accessibleInterface(*at))
        QAccessible::deleteAccessibleInterface(*at);
    return m_standIns.erase(at);
}

// Runs while the rows are still in the model, so their keys can be read. Rows below a valid parent
// are not the list's. Without a key role the work is left to dropStandInsFrom(), once the rows are
// gone.
void LazyList::dropStandInsOf(const QModelIndex &parent, int first, int last)
{
    const QAbstractItemModel *m = model();
    if (m_standIns.isEmpty() || !m || parent.isValid())
        return;
    const int role = keyRoleId();
    if (role < 0)
        return;
    const int rows = m->rowCount();
    for (int row = std::max(first, 0); row <= last && row < rows; ++row)
        if (const auto found = m_standIns.find(m->index(row, 0).data(role).toString()); found != m_standIns.end())
            dropStandIn(found);
}

void LazyList::dropStandInsFrom(int first)
{
    for (auto it = m_standIns.begin(); it != m_standIns.end();) {
        bool ok = false;
        const int row = it.key().toInt(&ok);
        it = ok && row < first ? std::next(it) : dropStandIn(it);
    }
}

// A row that went takes its stand-in along: one pass over the stand-ins, each row found by its key.
void LazyList::dropGoneStandIns()
{
    if (m_standIns.isEmpty())
        return;
    const bool keyed = keyRoleId() >= 0;
    for (auto it = m_standIns.begin(); it != m_standIns.end();) {
        // Without a key a row's stand-in cannot tell whether its row is still the one it stood for.
        const bool kept = keyed && QAccessible::accessibleInterface(*it) && rowOfKey(it.key()) >= 0;
        it = kept ? std::next(it) : dropStandIn(it);
    }
}

// Null when the view's model is not a QAbstractItemModel, a plain number for example; count() is
// then 0 and no row is offered.
QAbstractItemModel *LazyList::model() const
{
    return m_view ? qobject_cast<QAbstractItemModel *>(m_view->property("model").value<QObject *>()) : nullptr;
}

int LazyList::count() const
{
    const QAbstractItemModel *m = model();
    return m ? m->rowCount() : 0;
}

QQuickItem *LazyList::contentItem() const
{
    return m_view ? m_view->property("contentItem").value<QQuickItem *>() : nullptr;
}

// Null when the row has no delegate now. The result may be an item inside the delegate, named by
// its accessibleRow property, so code that needs the whole delegate calls itemAtIndex itself.
QQuickItem *LazyList::madeRow(int row) const
{
    if (!m_view || row < 0 || row >= count())
        return nullptr;
    QQuickItem *delegate = nullptr;
    QMetaObject::invokeMethod(m_view, "itemAtIndex", Qt::DirectConnection, Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
    if (!delegate)
        return nullptr;
    auto *accessible = delegate->property("accessibleRow").value<QQuickItem *>();
    return accessible ? accessible : delegate;
}

// Climbs to the ancestor that sits directly in the content item. Gives null for an item outside
// the content, and for the content item itself. What it finds need not be a row; rowOf() decides
// that.
QQuickItem *LazyList::delegateOf(const QQuickItem *item) const
{
    const QQuickItem *content = contentItem();
    if (!content)
        return nullptr;
    while (item && item->parentItem() != content)
        item = item->parentItem();
    return const_cast<QQuickItem *>(item);
}

int LazyList::rowOf(const QQuickItem *item) const
{
    QQuickItem *delegate = delegateOf(item);
    if (!delegate)
        return -1;
    // An item without an index property, such as a heading above the rows, fails the conversion
    // and so is no row.
    bool ok = false;
    const int row = delegate->property("index").toInt(&ok);
    // A delegate that is being released (its row went) holds -1.
    return ok && row >= 0 && row < count() ? row : -1;
}

int LazyList::roleNamed(const QString &name) const
{
    const QAbstractItemModel *m = model();
    if (!m || name.isEmpty())
        return -1;
    const QHash<int, QByteArray> names = m->roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        if (it.value() == name.toUtf8())
            return it.key();
    return -1;
}

// Empty when the role is missing or the row is out of range. knowRoles() comes first, or an id
// from before the last change would be used.
QString LazyList::rowName(int row) const
{
    knowRoles();
    return m_nameId >= 0 && row >= 0 && row < count() ? model()->index(row, 0).data(m_nameId).toString() : QString();
}

QString LazyList::rowText(int row) const
{
    knowRoles();
    return m_textId >= 0 && row >= 0 && row < count() ? model()->index(row, 0).data(m_textId).toString() : QString();
}

// The counterpart of rowOfKey(): the key role's value as text, or the row number when there is no
// such role, so that row 12 has the key "12".
QString LazyList::rowKey(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const int role = keyRoleId();
    return role >= 0 ? model()->index(row, 0).data(role).toString() : QString::number(row);
}

QAccessibleInterface *LazyList::standIn(int row)
{
    const QString key = rowKey(row);
    if (key.isEmpty())
        return nullptr;
    if (const auto found = m_standIns.constFind(key); found != m_standIns.constEnd()) {
        auto *made = static_cast<RowStandIn *>(QAccessible::accessibleInterface(*found));
        if (made && made->row() == row)
            return made;
        if (made)
            QAccessible::deleteAccessibleInterface(*found);
        m_standIns.erase(found);
    }
    auto *made = new RowStandIn(this, key);
    // Registration hands the interface to QAccessible and gives the id by which it is found and
    // deleted later.
    m_standIns.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Walks the focus chain forward from the delegate until it leaves it. With controls A, B and C
// inside, `first` gives A and otherwise the last one reached, C. The delegate itself is not
// returned, and null means that it has no control.
QQuickItem *LazyList::controlIn(QQuickItem *delegate, bool first) const
{
    QQuickItem *found = nullptr;
    QQuickItem *item = delegate;
    // The limit ends the walk when the chain goes round inside the delegate and so does not leave
    // it.
    for (int guard = 0; guard < 10000; ++guard) {
        item = item->nextItemInFocusChain(true);
        if (!item || item == delegate || !delegate->isAncestorOf(item))
            break;
        found = item;
        if (first)
            break;
    }
    return found;
}

// Starts beside `from`, not on it: -1 going forward begins at row 0, and count() going back begins
// at the last row. Rows without a control are passed over. Returns false when none is left in that
// direction, and the focus has then not moved.
bool LazyList::tabFrom(int from, bool forward)
{
    const int rows = count();
    for (int row = forward ? from + 1 : from - 1; row >= 0 && row < rows; row += forward ? 1 : -1) {
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(m_view, "itemAtIndex", Qt::DirectConnection, Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
        if (!delegate) {
            // Brought into view and laid out, the row is made.
            QMetaObject::invokeMethod(m_view, "positionViewAtIndex", Qt::DirectConnection, Q_ARG(int, row), Q_ARG(int, positionContain));
            QMetaObject::invokeMethod(m_view, "forceLayout", Qt::DirectConnection);
            QMetaObject::invokeMethod(m_view, "itemAtIndex", Qt::DirectConnection, Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
        }
        if (!delegate)
            continue;
        // Going forward the row is entered at its first control, going back at its last, as Tab
        // would do if all rows were made.
        if (QQuickItem *control = controlIn(delegate, forward)) {
            control->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

// Returning true uses up the key, so Qt does not move the focus a second time; false leaves the
// step to Qt's own chain.
bool LazyList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::KeyPress || !m_view || !m_view->isVisible())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Shift+Tab can come as Backtab or as Tab with Shift held; both go back.
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    QQuickItem *focus = m_window->activeFocusItem();
    QQuickItem *content = contentItem();
    if (!focus || !content)
        return false;
    // Where Qt would go by itself. It knows only the items that exist now, so it is compared with
    // the list's place to see whether rows not made would be skipped.
    QQuickItem *natural = focus->nextItemInFocusChain(forward);
    if (!content->isAncestorOf(focus)) {
        if (!natural)
            return false;
        // Coming in from outside onto a row: the first row's control going forward, the last
        // row's going back, whichever rows are made now; the list's own controls above and
        // below the rows are Qt's.
        if (content->isAncestorOf(natural))
            return rowOf(natural) >= 0 && tabFrom(forward ? -1 : count(), forward);
        // Passing over the list (no row made now has a control): into it, if a row has one.
        const bool crossing = forward ? precedes(focus, m_view) && precedes(m_view, natural)
                                      : precedes(natural, m_view) && precedes(m_view, focus);
        // With A, the list and B in that order, Tab from A to B crosses the list. A wrap from B
        // round to A does not, since B is not ahead of the list, and is left to Qt.
        return crossing && tabFrom(forward ? -1 : count(), forward);
    }
    const int row = rowOf(focus);
    // Within a row Qt's own chain goes on.
    if (row >= 0 && natural && delegateOf(natural) == delegateOf(focus))
        return false;
    int from = row;
    if (row < 0) {
        // Above or below the rows (their own controls): only a step onto a row is the list's.
        if (!natural || rowOf(natural) < 0)
            return false;
        // A control above the rows counts as row -1 and one below as row count(), so the search
        // begins at the nearest end of the rows.
        from = focus->mapToItem(content, QPointF()).y() < m_view->property("originY").toReal() ? -1 : count();
    }
    // From the last row forward or the first row back nothing is left to search, so the key passes
    // on and the focus can leave the list.
    return tabFrom(from, forward);
}

} // namespace marl
