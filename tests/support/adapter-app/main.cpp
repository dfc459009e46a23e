// The application the computer-control adapters' live tests drive. It reports what happens to it
// on standard output, one line per event, so a test can tell that an input landed.
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCommandLineParser>
#include <QDialog>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

void report(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

void setWindowProperty(QWidget *window, const char *name, const QByteArray &value)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t *c = x11->connection();
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(qstrlen(name)), name), nullptr);
    auto *utf8 = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 11, "UTF8_STRING"), nullptr);
    if (reply && utf8)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), reply->atom, utf8->atom, 8,
                            quint32(value.size()), value.constData());
    xcb_flush(c);
    std::free(reply);
    std::free(utf8);
}

// Reports keys, clicks and wheel turns that reach any widget.
class Reporter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const QString who = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && widget == QApplication::focusWidget())
                report(QStringLiteral("key %1 %2 %3").arg(who).arg(key->key()).arg(int(key->modifiers())));
        } else if (event->type() == QEvent::MouseButtonPress && widget->isWindow() == false
                   && widget == QApplication::widgetAt(static_cast<QMouseEvent *>(event)->globalPosition().toPoint())) {
            report(QStringLiteral("press %1").arg(who));
        } else if (event->type() == QEvent::Wheel) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            report(QStringLiteral("wheel %1 %2 %3").arg(who).arg(wheel->angleDelta().x()).arg(wheel->angleDelta().y()));
            return false;
        }
        return false;
    }
};

// A terminal's screen as the accessibility bus sees it: the terminal role, the keyboard focus,
// and a paste on Ctrl+Shift+V that it reports.
class TerminalScreen : public QWidget {
public:
    TerminalScreen()
    {
        setObjectName(QStringLiteral("terminal"));
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_V && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
            report(QStringLiteral("terminal ") + QApplication::clipboard()->text().toUtf8().toHex());
        QWidget::keyPressEvent(event);
    }
};

class TerminalAccessible : public QAccessibleWidget {
public:
    explicit TerminalAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Terminal) {}
};

QAccessibleInterface *terminalAccessible(const QString &, QObject *object)
{
    if (auto *screen = dynamic_cast<TerminalScreen *>(object))
        return new TerminalAccessible(screen);
    return nullptr;
}

QWidget *terminalWindow()
{
    QAccessible::installFactory(terminalAccessible);
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    auto *screen = new TerminalScreen;
    layout->addWidget(screen);
    screen->setFocus();
    return window;
}

QWidget *formWindow(const QString &title, bool menuBar = true)
{
    auto *window = new QMainWindow;
    window->setWindowTitle(title);
    auto *file = window->menuBar()->addMenu(QStringLiteral("&File"));
    // Qt's accessibility shows no key bindings of menu items; the shortcut after a tab in the
    // item's text is what a reader can see.
    QAction *save = file->addAction(QStringLiteral("Save\tCtrl+S"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    QObject::connect(save, &QAction::triggered, [] { report(QStringLiteral("menu Save")); });
    QAction *exportAction = file->addAction(QStringLiteral("Export\tCtrl+E"));
    exportAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    exportAction->setEnabled(false);
    QObject::connect(exportAction, &QAction::triggered, [] { report(QStringLiteral("menu Export")); });
    auto *edit = window->menuBar()->addMenu(QStringLiteral("&Edit"));
    // A menu bar takes the focus on a lone Alt press and release.
    window->menuBar()->setVisible(menuBar);
    QAction *clear = edit->addAction(QStringLiteral("Clear\tCtrl+Shift+K"));
    clear->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+K")));
    QObject::connect(clear, &QAction::triggered, [] { report(QStringLiteral("menu Clear")); });
    // A shortcut the key policy allows in any application.
    QAction *find = edit->addAction(QStringLiteral("Find\tCtrl+F"));
    find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    QObject::connect(find, &QAction::triggered, [] { report(QStringLiteral("menu Find")); });

    auto *central = new QWidget;
    auto *grid = new QGridLayout(central);
    auto *nameLabel = new QLabel(QStringLiteral("&Name:"));
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("name"));
    name->setPlaceholderText(QStringLiteral("Your name"));
    nameLabel->setBuddy(name);
    auto *password = new QLineEdit;
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("Password"));
    password->setText(QStringLiteral("hunter2"));
    auto *saveButton = new QPushButton(QStringLiteral("Save"));
    saveButton->setObjectName(QStringLiteral("saveButton"));
    auto *count = new QLabel(QStringLiteral("Saved 0 times"));
    count->setObjectName(QStringLiteral("count"));
    QObject::connect(saveButton, &QPushButton::clicked, [count] {
        static int n = 0;
        count->setText(QStringLiteral("Saved %1 times").arg(++n));
        report(QStringLiteral("clicked Save"));
    });
    auto *remember = new QCheckBox(QStringLiteral("Remember me"));
    remember->setObjectName(QStringLiteral("remember"));
    remember->setChecked(true);
    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("notes"));
    notes->setAccessibleName(QStringLiteral("Notes"));
    QObject::connect(notes, &QPlainTextEdit::textChanged, [notes] { report(QStringLiteral("notes ") + notes->toPlainText().toUtf8().toHex()); });
    QObject::connect(name, &QLineEdit::textChanged, [](const QString &t) { report(QStringLiteral("name ") + t.toUtf8().toHex()); });
    QObject::connect(name, &QLineEdit::selectionChanged, [name] {
        report(QStringLiteral("selection %1 %2").arg(name->selectionStart()).arg(name->selectionLength()));
    });
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("items"));
    list->setAccessibleName(QStringLiteral("Items"));
    for (int i = 0; i < 60; ++i)
        list->addItem(QStringLiteral("Item %1").arg(i + 1));
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [](int v) { report(QStringLiteral("scrolled %1").arg(v)); });
    QObject::connect(list, &QListWidget::itemSelectionChanged, [list] {
        QStringList names;
        for (auto *item : list->selectedItems())
            names.append(item->text());
        report(QStringLiteral("selected ") + names.join(u','));
    });
    auto *heading = new QLabel(QStringLiteral("Account details"));
    heading->setObjectName(QStringLiteral("heading"));
    grid->addWidget(heading, 0, 0, 1, 2);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(name, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:")), 2, 0);
    grid->addWidget(password, 2, 1);
    grid->addWidget(remember, 3, 1);
    grid->addWidget(saveButton, 4, 0);
    grid->addWidget(count, 4, 1);
    grid->addWidget(notes, 5, 0, 1, 2);
    grid->addWidget(list, 6, 0, 1, 2);
    window->setCentralWidget(central);
    return window;
}

QWidget *nodesWindow(const QString &title, int nodes)
{
    auto *window = new QWidget;
    window->setWindowTitle(title);
    auto *outer = new QVBoxLayout(window);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    // Groups of 25 (a group, 12 labels and 12 buttons), so the tree is wide and a few levels deep.
    int made = 0;
    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    outer->addLayout(grid);
    int group = 0;
    while (made < nodes) {
        auto *box = new QGroupBox(QStringLiteral("Group %1").arg(group + 1));
        auto *inner = new QGridLayout(box);
        inner->setSpacing(0);
        inner->setContentsMargins(0, 0, 0, 0);
        ++made;
        for (int i = 0; i < 24 && made < nodes; ++i, ++made) {
            QWidget *w = i % 2 ? static_cast<QWidget *>(new QPushButton(QStringLiteral("B%1").arg(made)))
                               : static_cast<QWidget *>(new QLabel(QStringLiteral("L%1").arg(made)));
            w->setMaximumHeight(14);
            inner->addWidget(w, i / 6, i % 6);
        }
        grid->addWidget(box, group / 8, group % 8);
        ++group;
    }
    return window;
}

// A second window of the process above the first, as an application's dialog is: "window" a plain
// top-level window, "modal" a dialog that blocks the first. Its default button reports a Return.
QWidget *dialogWindow(QWidget *owner, const QString &kind)
{
    auto *dialog = new QDialog(kind == u"modal" ? owner : nullptr);
    dialog->setWindowTitle(QStringLiteral("Marl Test Dialog"));
    dialog->setModal(kind == u"modal");
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Discard the changes?")));
    auto *confirm = new QPushButton(QStringLiteral("Discard"));
    confirm->setObjectName(QStringLiteral("discard"));
    confirm->setDefault(true);
    QObject::connect(confirm, &QPushButton::clicked, [] { report(QStringLiteral("dialog confirmed")); });
    layout->addWidget(confirm);
    const QRect below = owner->geometry();
    dialog->setGeometry(below.x() + 80, below.y() + 80, 320, 160);
    return dialog;
}

class SolidWindow : public QWidget {
public:
    // "pattern" paints a page-like picture (gradient, lines of text) instead of one colour.
    explicit SolidWindow(const QString &color) : m_color(color), m_pattern(color == u"pattern")
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_pattern) {
            QLinearGradient gradient(0, 0, width(), height());
            gradient.setColorAt(0, QColor(250, 250, 245));
            gradient.setColorAt(1, QColor(200, 215, 235));
            p.fillRect(rect(), gradient);
            p.setPen(QColor(40, 40, 60));
            for (int y = 30, line = 0; y < height(); y += 18, ++line)
                p.drawText(20, y, QStringLiteral("Line %1 of a document window, with words that JPEG has to keep legible.").arg(line));
        } else {
            p.fillRect(rect(), m_color);
        }
        // A corner mark, so an image shows which way up it is.
        p.fillRect(QRect(0, 0, 20, 20), Qt::black);
    }

private:
    QColor m_color;
    bool m_pattern = false;
};

// The file manager's side of org.freedesktop.FileManager1, as far as the adapters use it.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
    Q_PROPERTY(QMap<QString, QStringList> OpenWindowsWithLocations READ openWindows)
public:
    QMap<QString, QStringList> openWindows() const
    {
        QMap<QString, QStringList> out;
        for (const auto &w : m_windows) {
            if (w.widget && w.widget->isVisible())
                out.insert(w.path, {QUrl::fromLocalFile(w.folder).toString()});
        }
        return out;
    }

    void open(const QString &folder)
    {
        auto *window = new QWidget;
        window->setWindowTitle(QDir(folder).dirName());
        auto *layout = new QVBoxLayout(window);
        auto *list = new QListWidget;
        list->setObjectName(QStringLiteral("files"));
        list->setAccessibleName(QStringLiteral("Files"));
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
            list->addItem(name);
        layout->addWidget(list);
        window->resize(420, 320);
        window->move(40 + 460 * int(m_windows.size()), 60);
        window->show();
        const QString path = QStringLiteral("/org/marl/TestApp/window/%1").arg(m_windows.size() + 1);
        setWindowProperty(window, "_GTK_WINDOW_OBJECT_PATH", path.toUtf8());
        m_windows.push_back({path, folder, window});
        report(QStringLiteral("window %1 %2").arg(window->winId()).arg(folder));
    }

public Q_SLOTS:
    void ShowFolders(const QStringList &uris, const QString &)
    {
        for (const QString &uri : uris)
            open(QUrl(uri).toLocalFile());
    }
    void ShowItems(const QStringList &, const QString &) {}

private:
    struct Window {
        QString path;
        QString folder;
        QPointer<QWidget> widget;
    };
    std::vector<Window> m_windows;
};

} // namespace

// Options avoid the names Qt takes for itself (-title, -geometry).
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("window-title"), QStringLiteral("window title"), QStringLiteral("title"), QStringLiteral("Marl Test Form")});
    parser.addOption({QStringLiteral("nodes"), QStringLiteral("a window of this many nodes"), QStringLiteral("n")});
    parser.addOption({QStringLiteral("solid"), QStringLiteral("a window of one colour"), QStringLiteral("colour")});
    parser.addOption({QStringLiteral("place"), QStringLiteral("x,y,w,h"), QStringLiteral("geometry")});
    parser.addOption({QStringLiteral("file-manager"), QStringLiteral("file-manager mode")});
    parser.addOption({QStringLiteral("no-menu-bar"), QStringLiteral("the form without its menu bar")});
    parser.addOption({QStringLiteral("on-top"), QStringLiteral("a window that stays above the others")});
    parser.addOption({QStringLiteral("terminal"), QStringLiteral("a window of one terminal screen")});
    parser.addOption({QStringLiteral("dialog"), QStringLiteral("a second window above the first"), QStringLiteral("window|modal")});
    parser.addPositionalArgument(QStringLiteral("folders"), QStringLiteral("folders to show in file-manager mode"));
    parser.process(app);

    Reporter reporter;
    app.installEventFilter(&reporter);

    if (parser.isSet(QStringLiteral("file-manager"))) {
        qDBusRegisterMetaType<QMap<QString, QStringList>>();
        auto *manager = new FileManager;
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), manager,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        if (!bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
            report(QStringLiteral("error no name"));
        for (const QString &folder : parser.positionalArguments())
            manager->open(folder);
        report(QStringLiteral("ready file-manager"));
        return app.exec();
    }

    QWidget *window = nullptr;
    const QString title = parser.value(QStringLiteral("window-title"));
    if (parser.isSet(QStringLiteral("nodes")))
        window = nodesWindow(title, parser.value(QStringLiteral("nodes")).toInt());
    else if (parser.isSet(QStringLiteral("terminal")))
        window = terminalWindow();
    else if (parser.isSet(QStringLiteral("solid")))
        window = new SolidWindow(parser.value(QStringLiteral("solid")));
    else
        window = formWindow(title, !parser.isSet(QStringLiteral("no-menu-bar")));
    window->setWindowTitle(title);
    if (parser.isSet(QStringLiteral("on-top")))
        window->setWindowFlag(Qt::WindowStaysOnTopHint);
    const QStringList g = parser.value(QStringLiteral("place")).split(u',');
    if (g.size() == 4) {
        window->setGeometry(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
    } else {
        window->resize(640, 560);
        window->move(100, 80);
    }
    window->show();
    if (parser.isSet(QStringLiteral("dialog"))) {
        QWidget *dialog = dialogWindow(window, parser.value(QStringLiteral("dialog")));
        dialog->show();
        report(QStringLiteral("dialog %1").arg(dialog->winId()));
    }
    report(QStringLiteral("ready %1").arg(window->winId()));
    return app.exec();
}

#include "main.moc"
