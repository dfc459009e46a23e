// Qt Quick reads a string as styled text when a text item's format is left at AutoText and the
// string looks as if it holds a tag: a title from outside would then fetch images, hide words or
// change its look. This reads the views' own QML sources: every item that draws a text bound to
// anything but a literal says its format, or is of a kit type whose format is plain.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace {

struct ObjectDecl {
    QString type;
    int line = 0;
    int depth = 0; // 0 for the file's root object
    std::optional<QString> text;
    std::optional<QString> textFormat;
    bool contentItem = false;
    bool delegate = false;
    QString inlineName; // the name an inline component ("component Name: Type {") gives it
};

struct QmlFile {
    QString path;
    std::vector<ObjectDecl> objects;
    QString error;
};

// The source with comments blanked and every string's and regular expression's contents replaced
// by 'x' (quotes kept), lines and offsets unchanged, so braces and colons can be read plainly.
QString blanked(const QString &source)
{
    QString out = source;
    const qsizetype n = out.size();
    const auto previousSignificant = [&out](qsizetype at) -> QChar {
        for (qsizetype i = at - 1; i >= 0; --i)
            if (!out.at(i).isSpace())
                return out.at(i);
        return QChar();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < n ? out.at(i + 1) : QChar();
        if (c == u'/' && next == u'/') {
            while (i < n && out.at(i) != u'\n')
                out[i++] = u' ';
            --i;
        } else if (c == u'/' && next == u'*') {
            while (i < n && !(out.at(i) == u'*' && i + 1 < n && out.at(i + 1) == u'/')) {
                if (out.at(i) != u'\n')
                    out[i] = u' ';
                ++i;
            }
            if (i + 1 < n) {
                out[i] = u' ';
                out[i + 1] = u' ';
                ++i;
            }
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            for (++i; i < n && out.at(i) != c; ++i) {
                if (out.at(i) == u'\\' && i + 1 < n) {
                    out[i++] = u'x';
                }
                if (out.at(i) != u'\n')
                    out[i] = u'x';
            }
        } else if (c == u'/') {
            // A regular expression where an operand may start; a division after an operand.
            const QChar before = previousSignificant(i);
            if (!before.isNull() && QStringLiteral("(,=:[!&|?{};").contains(before)) {
                bool inClass = false;
                for (++i; i < n && out.at(i) != u'\n'; ++i) {
                    const QChar r = out.at(i);
                    if (r == u'\\' && i + 1 < n) {
                        out[i++] = u'x';
                        out[i] = u'x';
                        continue;
                    }
                    if (r == u'[')
                        inClass = true;
                    else if (r == u']')
                        inClass = false;
                    else if (r == u'/' && !inClass)
                        break;
                    out[i] = u'x';
                }
            }
        }
    }
    return out;
}

// The value of a binding that starts at `from`, to the end of its statement: lines go on while a
// bracket is open or the line ends (or the next starts) with an operator.
QString bindingValue(const QString &code, qsizetype from)
{
    static const QRegularExpression endsInOperator(QStringLiteral(R"([-+*/?:,(|&]\s*$)"));
    static const QRegularExpression startsWithOperator(QStringLiteral(R"(^\s*([-+*/?:.]|\|\||&&))"));
    int depth = 0;
    qsizetype i = from;
    for (; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if (c == u')' || c == u']' || c == u'}') {
            if (depth == 0)
                break;
            --depth;
        } else if (c == u';' && depth == 0)
            break;
        else if (c == u'\n' && depth == 0) {
            const QString sofar = code.mid(from, i - from);
            const qsizetype lineEnd = code.indexOf(u'\n', i + 1);
            const QString nextLine = code.mid(i + 1, lineEnd < 0 ? -1 : lineEnd - i - 1);
            if (!endsInOperator.match(sofar).hasMatch() && !startsWithOperator.match(nextLine).hasMatch())
                break;
        }
    }
    return code.mid(from, i - from).trimmed();
}

// Literal text: strings (and qsTr of strings) joined with +, nothing read from elsewhere.
bool isLiteral(const QString &value)
{
    QString rest = value;
    rest.remove(QRegularExpression(QStringLiteral(R"("x*"|'x*'|`x*`)")));
    rest.remove(QStringLiteral("qsTr"));
    rest.remove(QRegularExpression(QStringLiteral(R"([\s()+])")));
    return rest.isEmpty();
}

QmlFile readQml(const QString &path)
{
    QmlFile file{path, {}, {}};
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        file.error = QStringLiteral("cannot be read");
        return file;
    }
    const QString code = blanked(QString::fromUtf8(input.readAll()));
    static const QRegularExpression typeBefore(QStringLiteral(R"((?:^|[^\w.])([A-Z]\w*(?:\.[A-Z]\w*)*)\s*$)"));
    static const QRegularExpression binding(
        QStringLiteral(R"(\G[ \t]*(text|textFormat|contentItem|delegate)[ \t]*:)"));
    // Each open brace: the object it opens, or -1 for a block of script.
    std::vector<int> stack;
    int objectDepth = 0;
    int line = 1;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'\n')
            ++line;
        if (c == u'{') {
            const qsizetype lineStart = code.lastIndexOf(u'\n', i - 1) + 1;
            const auto match = typeBefore.match(code.mid(lineStart, i - lineStart));
            if (match.hasMatch()) {
                static const QRegularExpression inlineComponent(QStringLiteral(R"(\bcomponent\s+(\w+)\s*:\s*[\w.]+\s*$)"));
                const auto named = inlineComponent.match(code.mid(lineStart, i - lineStart));
                file.objects.push_back({match.captured(1), line, objectDepth, {}, {}, false, false, named.captured(1)});
                stack.push_back(int(file.objects.size()) - 1);
                ++objectDepth;
            } else {
                stack.push_back(-1);
            }
        } else if (c == u'}') {
            if (stack.empty()) {
                file.error = QStringLiteral("a brace closes nothing on line %1").arg(line);
                return file;
            }
            if (stack.back() >= 0)
                --objectDepth;
            stack.pop_back();
        }
        if ((c == u'\n' || c == u'{' || c == u';') && !stack.empty() && stack.back() >= 0) {
            const auto match = binding.match(code, i + 1, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                ObjectDecl &object = file.objects[size_t(stack.back())];
                const QString name = match.captured(1);
                const QString value = bindingValue(code, match.capturedEnd());
                if (name == QLatin1String("text"))
                    object.text = value;
                else if (name == QLatin1String("textFormat"))
                    object.textFormat = value;
                else if (name == QLatin1String("contentItem"))
                    object.contentItem = true;
                else
                    object.delegate = true;
            }
        }
    }
    if (!stack.empty())
        file.error = QStringLiteral("%1 braces stay open").arg(stack.size());
    return file;
}

enum class Format { plain, automatic, styled, notText };

// Qt types whose text a style draws with a label left at AutoText.
const QSet<QString> styledLabelControls = {
    QStringLiteral("Button"), QStringLiteral("CheckBox"), QStringLiteral("RadioButton"), QStringLiteral("Switch"),
    QStringLiteral("ItemDelegate"), QStringLiteral("MenuItem"), QStringLiteral("TabButton"),
    QStringLiteral("ToolButton"), QStringLiteral("RoundButton"), QStringLiteral("DelayButton"),
    QStringLiteral("CheckDelegate"), QStringLiteral("RadioDelegate"), QStringLiteral("SwitchDelegate"),
    QStringLiteral("SwipeDelegate"), QStringLiteral("MenuBarItem"), QStringLiteral("ToolTip"),
};

struct Module {
    QMap<QString, QmlFile> files; // by type name
    QMap<QString, QmlFile> types; // the inline components, by name: their root object only

    std::optional<Format> formatOfValue(const QString &value) const
    {
        if (value.endsWith(QLatin1String(".PlainText")))
            return Format::plain;
        return Format::styled;
    }

    // The format a type's text has where a use sets none.
    Format defaultFormat(const QString &type, int guard = 0) const
    {
        if (type == QLatin1String("Text") || type == QLatin1String("Label"))
            return Format::automatic;
        if (type == QLatin1String("TextEdit") || type == QLatin1String("TextArea") || type == QLatin1String("TextInput")
            || type == QLatin1String("TextField"))
            return Format::plain;
        if (styledLabelControls.contains(type))
            return Format::automatic;
        const QmlFile *file = nullptr;
        if (const auto it = files.constFind(type); it != files.constEnd())
            file = &*it;
        else if (const auto inlined = types.constFind(type); inlined != types.constEnd())
            file = &*inlined;
        if (!file || file->objects.empty() || guard > 20)
            return Format::notText;
        const ObjectDecl &root = file->objects.front();
        if (root.textFormat)
            return *formatOfValue(*root.textFormat);
        if (styledLabelControls.contains(root.type) && root.contentItem)
            return Format::notText;
        return defaultFormat(root.type, guard + 1);
    }
};

Module readModule(const QString &root)
{
    Module module;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QmlFile file = readQml(path);
        // An inline component is a type of its own, read through its root as a file's type is.
        for (const ObjectDecl &object : file.objects)
            if (!object.inlineName.isEmpty())
                module.types.insert(object.inlineName, QmlFile{path, {object}, {}});
        module.files.insert(QFileInfo(path).completeBaseName(), file);
    }
    return module;
}

// Bound texts that are the application's own words, by file, type and binding.
struct OwnWords {
    const char *file;
    const char *type;
    const char *text;
};
const OwnWords ownWords[] = {
    {"MarlApp/Sessions/SessionsPage.qml", "MenuItem", "modelData[0]"}, // the filter menu's three fixed names
};

bool isOwnWords(const QString &where, const ObjectDecl &object)
{
    return std::any_of(std::begin(ownWords), std::end(ownWords), [&](const OwnWords &own) {
        return where == QLatin1String(own.file) && object.type == QLatin1String(own.type) && object.text == QLatin1String(own.text);
    });
}

// Where a view draws a bound text that Qt may read as markup.
QStringList formatFaults(const Module &module)
{
    QStringList faults;
    for (const QmlFile &file : module.files) {
        const QString where = file.path.mid(file.path.indexOf(QLatin1String("MarlApp/")));
        for (const ObjectDecl &object : file.objects) {
            if (isOwnWords(where, object))
                continue;
            const QString at = QStringLiteral("%1:%2 %3").arg(where).arg(object.line).arg(object.type);
            // A combo box's list rows are the style's delegates, labels at AutoText.
            if (object.type == QLatin1String("ComboBox") && !object.delegate) {
                faults << at + QStringLiteral(" lists its entries with the style's delegate");
                continue;
            }
            if (!object.text || isLiteral(*object.text) || object.textFormat)
                continue;
            if (styledLabelControls.contains(object.type)) {
                if (!object.contentItem)
                    faults << at + QStringLiteral(" shows its text with the style's label");
                continue;
            }
            // A kit type that says a styled format at its root opted in there, with its escaped text.
            if (module.defaultFormat(object.type) == Format::automatic)
                faults << at + QStringLiteral(" binds a text and says no textFormat");
        }
    }
    return faults;
}

QString appRoot()
{
    return qEnvironmentVariable("MARL_SOURCE_DIR") + QStringLiteral("/MarlApp");
}

Module moduleOf(const QMap<QString, QString> &sources)
{
    Module module;
    for (auto it = sources.constBegin(); it != sources.constEnd(); ++it) {
        const QString path = QDir::temp().filePath(QStringLiteral("marl-view-text-%1.qml").arg(it.key()));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(it.value().toUtf8());
        out.close();
        const QmlFile file = readQml(path);
        for (const ObjectDecl &object : file.objects)
            if (!object.inlineName.isEmpty())
                module.types.insert(object.inlineName, QmlFile{path, {object}, {}});
        module.files.insert(it.key(), file);
        QFile::remove(path);
    }
    return module;
}

} // namespace

TEST(ViewTextFormat, EveryViewSaysHowItsBoundTextIsRead)
{
    const Module module = readModule(appRoot());
    ASSERT_GT(module.files.size(), 100) << appRoot().toStdString();
    for (const QmlFile &file : module.files)
        EXPECT_TRUE(file.error.isEmpty()) << file.path.toStdString() << ": " << file.error.toStdString();
    const QStringList faults = formatFaults(module);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST(ViewTextFormat, TheKitsTextTypesArePlainUnlessAUseOptsIn)
{
    const Module module = readModule(appRoot());
    for (const char *type : {"AccessibleText", "LinkText", "LinkTextEdit", "InfoRow"})
        EXPECT_NE(module.defaultFormat(QString::fromLatin1(type)), Format::automatic) << type;
    for (const char *type : {"AccessibleText", "LinkText", "LinkTextEdit"})
        EXPECT_EQ(module.defaultFormat(QString::fromLatin1(type)), Format::plain) << type;
}

// The reader itself, on the shapes of binding the views use.
TEST(ViewTextFormat, TheCheckFindsUnsaidFormatsAndPassesSaidOnes)
{
    struct Case {
        const char *name;
        const char *qml;
        int faults;
    };
    const Case cases[] = {
        {"bound text, no format", "Item {\n Text {\n  text: model.title\n }\n}\n", 1},
        {"literal text", "Item {\n Text { text: \"Sessions\" }\n Text { text: qsTr(\"a\") + \" b\" }\n}\n", 0},
        {"said format", "Item {\n Text {\n  text: row.title\n  textFormat: Text.PlainText\n }\n}\n", 0},
        {"one line, said", "Item { Text { text: row.title; textFormat: Text.PlainText } }\n", 0},
        {"one line, unsaid", "Item { Text { text: row.title; color: \"red\" } }\n", 1},
        {"text over lines", "Item {\n Text {\n  text: \"Hello \"\n   + row.name\n }\n}\n", 1},
        {"a brace in a string", "Item {\n Text {\n  text: \"{\" + x\n }\n property string s: \"}\"\n}\n", 1},
        {"a regular expression", "Item {\n property var r: /[{\"]/g\n Text { text: a.replace(/}/g, \"\") }\n}\n", 1},
        {"a script block", "Item {\n Text {\n  text: {\n   return a\n  }\n }\n}\n", 1},
        {"a comment mentions text", "Item {\n // text: a\n Text { text: \"b\" }\n}\n", 0},
        {"a styled opt-in", "Item {\n Text { text: escaped(a); textFormat: Text.StyledText }\n}\n", 0},
        {"a button's own label", "Item {\n Button { text: a }\n}\n", 1},
        {"a button drawn by the view", "Item {\n Button { text: a; contentItem: Item {} }\n}\n", 0},
        {"a combo box's rows", "Item {\n ComboBox { model: a }\n}\n", 1},
        {"a combo box's own rows", "Item {\n ComboBox { model: a; delegate: Item {} }\n}\n", 0},
        {"a label", "Item {\n Label { text: a }\n}\n", 1},
        {"a text edit", "Item {\n TextEdit { text: a }\n}\n", 0},
        {"script braces in a handler", "Item {\n onX: { if (a) { b() } }\n Text { text: a }\n}\n", 1},
        {"an inline component, unsaid", "Item {\n component Body: Text { color: \"red\" }\n Body { text: a }\n}\n", 1},
        {"an inline component, plain", "Item {\n component Body: Text { textFormat: Text.PlainText }\n Body { text: a }\n}\n", 0},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const Module module = moduleOf({{QStringLiteral("Case"), QString::fromUtf8(test.qml)}});
        ASSERT_TRUE(module.files.first().error.isEmpty()) << module.files.first().error.toStdString();
        EXPECT_EQ(formatFaults(module).size(), test.faults) << formatFaults(module).join(u'\n').toStdString();
    }

    // A kit type is read through its root: plain or styled when it says so, unsaid when it does not.
    const Module kit = moduleOf({
        {QStringLiteral("PlainKit"), QStringLiteral("Text {\n textFormat: Text.PlainText\n}\n")},
        {QStringLiteral("OpenKit"), QStringLiteral("Text {\n font.pixelSize: 13\n}\n")},
        {QStringLiteral("StyledKit"), QStringLiteral("PlainKit {\n textFormat: Text.RichText\n}\n")},
        {QStringLiteral("Uses"), QStringLiteral("Item {\n PlainKit { text: a }\n OpenKit { text: b }\n StyledKit { text: c }\n"
                                                "StyledKit { text: d; textFormat: Text.PlainText }\n}\n")},
    });
    EXPECT_EQ(formatFaults(kit).size(), 1) << formatFaults(kit).join(u'\n').toStdString();
}

#include "Components/PlainToolTips.h"
#include "FakeAppModel.h"
#include "ImportMarlPlugin.h"
#include "QmlHarness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

// Every attached tooltip is drawn by the engine's one shared tooltip: made plain, a title in a
// tooltip shows as written.
TEST(ViewTextFormat, TooltipsShowTheirTextAsWritten)
{
    marl::test::FakeAppModel model;
    marl::test::QmlHarness ui;
    marl::usePlainToolTips(ui.engine());
    ASSERT_TRUE(ui.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Basic
import Marl
Item {
    width: 300; height: 200
    Rectangle {
        objectName: "row"
        property bool shown: false
        width: 200; height: 40
        ToolTip.visible: shown
        ToolTip.text: "Why does <b>this</b> & <img src=\"http://127.0.0.1:9/t.png\"> not work"
    }
}
)")));
    QObject *row = ui.object(QStringLiteral("row"));
    ASSERT_NE(row, nullptr);
    ui.settle();
    row->setProperty("shown", true);
    QQuickItem *label = nullptr;
    // The popup's items hang under the window's overlay, in the tree of items.
    const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
        if (item->inherits("QQuickText") && item->property("text").toString().startsWith(QLatin1String("Why does")))
            label = item;
        for (QQuickItem *child : item->childItems())
            find(child);
    };
    ASSERT_TRUE(ui.waitFor([&] {
        find(ui.window()->contentItem());
        return label != nullptr;
    }));
    EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
    ui.grab(QStringLiteral("plain-tooltip"));
}
