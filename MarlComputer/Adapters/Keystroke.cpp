/*
 * Turns written key combinations such as "Shift + CMD + T" into a key code, a set of modifiers and
 * one canonical spelling. Keystroke::parse cleans and splits the text, resolves the tokens before
 * the last as modifiers and the last as the key, and rebuilds the text with canonicalForm. The
 * lookups are case-sensitive and expect lower-case names, which parse provides. Two spellings of
 * one combination therefore end up as equal Keystroke values.
 */
#include "Adapters/Keystroke.h"

#include "Runtime/Graphemes.h"

#include <array>
#include <map>

namespace marl {

namespace KeyModifiers {

std::optional<KeyModifier> named(const QString &name)
{
    static const std::map<QString, KeyModifier> names{
        {QStringLiteral("cmd"), KeyModifier::command},   {QStringLiteral("command"), KeyModifier::command},
        {QStringLiteral("⌘"), KeyModifier::command},     {QStringLiteral("ctrl"), KeyModifier::control},
        {QStringLiteral("control"), KeyModifier::control}, {QStringLiteral("⌃"), KeyModifier::control},
        {QStringLiteral("alt"), KeyModifier::option},    {QStringLiteral("option"), KeyModifier::option},
        {QStringLiteral("opt"), KeyModifier::option},    {QStringLiteral("⌥"), KeyModifier::option},
        {QStringLiteral("shift"), KeyModifier::shift},   {QStringLiteral("⇧"), KeyModifier::shift},
    };
    const auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional(it->second);
}

QString canonicalName(KeyModifier modifier)
{
    switch (modifier) {
    case KeyModifier::command: return QStringLiteral("cmd");
    case KeyModifier::control: return QStringLiteral("ctrl");
    case KeyModifier::option: return QStringLiteral("alt");
    case KeyModifier::shift: return QStringLiteral("shift");
    }
    // Reached just for a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new modifier is not handled.
    return {};
}

} // namespace KeyModifiers

namespace KeyCodes {

// Aliases share one code and one canonical name, so "esc" and "escape" give equal keys. Names are
// tried first, then single characters; an upper-case letter finds nothing.
std::optional<Key> key(const QString &name)
{
    static const std::map<QString, Key> named{
        {QStringLiteral("return"), {36, QStringLiteral("return")}},
        {QStringLiteral("enter"), {36, QStringLiteral("return")}},
        {QStringLiteral("escape"), {53, QStringLiteral("escape")}},
        {QStringLiteral("esc"), {53, QStringLiteral("escape")}},
        {QStringLiteral("tab"), {48, QStringLiteral("tab")}},
        {QStringLiteral("space"), {49, QStringLiteral("space")}},
        {QStringLiteral("up"), {126, QStringLiteral("up")}},
        {QStringLiteral("down"), {125, QStringLiteral("down")}},
        {QStringLiteral("left"), {123, QStringLiteral("left")}},
        {QStringLiteral("right"), {124, QStringLiteral("right")}},
        {QStringLiteral("delete"), {51, QStringLiteral("delete")}},
        {QStringLiteral("backspace"), {51, QStringLiteral("delete")}},
        {QStringLiteral("forwarddelete"), {117, QStringLiteral("forwarddelete")}},
        {QStringLiteral("pageup"), {116, QStringLiteral("pageup")}},
        {QStringLiteral("page_up"), {116, QStringLiteral("pageup")}},
        {QStringLiteral("pgup"), {116, QStringLiteral("pageup")}},
        {QStringLiteral("pagedown"), {121, QStringLiteral("pagedown")}},
        {QStringLiteral("page_down"), {121, QStringLiteral("pagedown")}},
        {QStringLiteral("pgdn"), {121, QStringLiteral("pagedown")}},
        {QStringLiteral("home"), {115, QStringLiteral("home")}},
        {QStringLiteral("end"), {119, QStringLiteral("end")}},
    };
    if (const auto it = named.find(name); it != named.end())
        return it->second;
    if (name.size() != 1)
        return std::nullopt;
    // US ANSI key codes, a to z, then 0 to 9.
    static constexpr std::array<quint16, 26> letters{0, 11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                     45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    static constexpr std::array<quint16, 10> digits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    const QChar c = name.front();
    if (c >= u'a' && c <= u'z')
        return Key{letters[std::size_t(c.unicode() - u'a')], name};
    if (c >= u'0' && c <= u'9')
        return Key{digits[std::size_t(c.unicode() - u'0')], name};
    // There is no entry for '+': parse splits on it, so it never arrives here as a token.
    static const std::map<QChar, quint16> punctuation{{u'[', 33}, {u']', 30}, {u'-', 27}, {u'=', 24}, {u'/', 44}};
    if (const auto it = punctuation.find(c); it != punctuation.end())
        return Key{it->second, name};
    return std::nullopt;
}

} // namespace KeyCodes

namespace {

ComputerError bad(QString message)
{
    return ComputerError::badRequest(std::move(message));
}

// Strips less than QString::trimmed: a line break inside a combination stays in its token, so
// "shift\n+t" fails as an unknown modifier.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

Keystroke Keystroke::returnKey()
{
    return {36, {}, QStringLiteral("return")};
}

// Must stay equal to what parse gives for "cmd+a", including code 0, which is the letter a and not
// an empty value.
Keystroke Keystroke::selectAll()
{
    return {0, {KeyModifier::command}, QStringLiteral("cmd+a")};
}

QString Keystroke::canonicalForm(const std::set<KeyModifier> &modifiers, const QString &key)
{
    QStringList parts;
    // This list fixes the written order, whatever order the modifiers were typed in.
    for (const KeyModifier m : {KeyModifier::command, KeyModifier::control, KeyModifier::option, KeyModifier::shift}) {
        if (modifiers.contains(m))
            parts.append(KeyModifiers::canonicalName(m));
    }
    parts.append(key);
    return parts.join(u'+');
}

ComputerResult<Keystroke> Keystroke::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fail(bad(QStringLiteral("Name the keys to press.")));
    // Counts graphemes, so a character built from several code units counts once. The parameter
    // named text does not hide the namespace, because a name before :: is looked up among
    // namespaces and types.
    if (text::graphemes(trimmed).size() > maxLength)
        return fail(bad(QStringLiteral("The key combination is too long.")));
    QStringList tokens;
    // Empty parts are dropped, so "cmd++t" reads as "cmd+t", and a lone "+" leaves no tokens and
    // is refused below.
    for (const QString &part : trimmed.split(u'+', Qt::SkipEmptyParts)) {
        const QString token = trimSpacesAndTabs(part).toLower();
        if (!token.isEmpty())
            tokens.append(token);
    }
    // Five leaves room for the four modifiers and a key. Repeats count here, before the set below
    // merges them.
    if (tokens.isEmpty() || tokens.size() > 5)
        return fail(bad(u'\'' + trimmed + QStringLiteral("' is not a key combination.")));
    std::set<KeyModifier> modifiers;
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const auto modifier = KeyModifiers::named(tokens[i]);
        if (!modifier)
            return fail(bad(u'\'' + tokens[i] + QStringLiteral("' is not a modifier. Use cmd, ctrl, alt or shift.")));
        // The set merges synonyms: "cmd+command+c" holds one modifier and becomes "cmd+c".
        modifiers.insert(*modifier);
    }
    const QString &last = tokens.back();
    // Checked before the key lookup so that "cmd+shift" is told a key is missing, not that "shift"
    // is an unknown key.
    if (KeyModifiers::named(last))
        return fail(bad(u'\'' + trimmed + QStringLiteral("' has only modifiers. Name a key as well.")));
    const auto key = KeyCodes::key(last);
    if (!key)
        return fail(bad(QStringLiteral("Marl does not know the key '") + last + QStringLiteral("'.")));
    // "Shift + CMD + T" arrives as shift, cmd, t and leaves as code 17 with the canonical form
    // "cmd+shift+t".
    return Keystroke{key->code, modifiers, canonicalForm(modifiers, key->canonical)};
}

} // namespace marl
