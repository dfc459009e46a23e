/*
 * Stores the dictation options as JSON, cleans the vocabulary, and turns key events into recording
 * actions. decode starts from the default values and replaces a field only when its JSON member
 * passes that field's check, so one bad member does not lose the rest. Both keyterms overloads end
 * in the list version, which decode uses as well, so typed and stored words obey the same limits.
 * The key machine shares nothing with the settings: its state moves through handle, recordingEnded
 * and reset, and the caller has to carry out the action each handle call returns.
 */
#include "Dictation/DictationSettings.h"

#include "Runtime/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace marl {

namespace DictationShortcuts {

namespace {
// fromRawValue searches this list, so a case left out here could not be read back from its stored
// text.
constexpr std::array allCases{DictationShortcut::fn, DictationShortcut::rightOption, DictationShortcut::rightCommand};
constexpr std::array offeredCases{DictationShortcut::rightOption, DictationShortcut::rightCommand};
} // namespace

std::span<const DictationShortcut> all() { return allCases; }
std::span<const DictationShortcut> offered() { return offeredCases; }

// These texts are what encode stores. Changing one makes settings saved with the old text fall
// back to the default shortcut.
QString rawValue(DictationShortcut shortcut)
{
    switch (shortcut) {
    case DictationShortcut::fn: return QStringLiteral("fn");
    case DictationShortcut::rightOption: return QStringLiteral("rightOption");
    case DictationShortcut::rightCommand: return QStringLiteral("rightCommand");
    }
    return {};
}

// Compares with the output of rawValue, so the two directions cannot drift apart. The match is
// exact: "FN" gives nothing.
std::optional<DictationShortcut> fromRawValue(const QString &raw)
{
    for (DictationShortcut s : allCases) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

QString title(DictationShortcut shortcut)
{
    switch (shortcut) {
    case DictationShortcut::fn: return QStringLiteral("Fn");
    case DictationShortcut::rightOption: return QStringLiteral("Right Alt");
    case DictationShortcut::rightCommand: return QStringLiteral("Right Super");
    }
    return {};
}

QString keyName(DictationShortcut shortcut)
{
    switch (shortcut) {
    case DictationShortcut::fn: return QStringLiteral("Fn");
    case DictationShortcut::rightOption: return QStringLiteral("Right Alt");
    case DictationShortcut::rightCommand: return QStringLiteral("Right Super");
    }
    return {};
}

QSet<quint16> keyCodes(DictationShortcut shortcut)
{
    switch (shortcut) {
    case DictationShortcut::fn: return {}; // the keyboard firmware keeps it
    case DictationShortcut::rightOption: return {108};
    case DictationShortcut::rightCommand: return {134};
    }
    return {};
}

} // namespace DictationShortcuts

namespace DictationLanguage {

namespace {
const std::array<DictationLanguageEntry, 24> &entries()
{
    // Built on the first call and kept until the program ends, which lets all() hand out a span
    // into it.
    static const std::array<DictationLanguageEntry, 24> list{{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("ru"), QStringLiteral("Russian")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},
        {QStringLiteral("ur"), QStringLiteral("Urdu")},
        {QStringLiteral("bn"), QStringLiteral("Bengali")},
        {QStringLiteral("te"), QStringLiteral("Telugu")},
        {QStringLiteral("zh"), QStringLiteral("Mandarin Chinese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("fa"), QStringLiteral("Persian")},
        {QStringLiteral("pl"), QStringLiteral("Polish")},
        {QStringLiteral("uk"), QStringLiteral("Ukrainian")},
        {QStringLiteral("af"), QStringLiteral("Afrikaans")},
        {QStringLiteral("gu"), QStringLiteral("Gujarati")},
        {QStringLiteral("tr"), QStringLiteral("Turkish")},
        {QStringLiteral("da"), QStringLiteral("Danish")},
        {QStringLiteral("ro"), QStringLiteral("Romanian")},
    }};
    return list;
}
} // namespace

std::span<const DictationLanguageEntry> all() { return entries(); }

// "auto" is accepted although all() does not list it. Codes must match exactly: "en" passes, "EN"
// and "en-US" do not.
bool isSupported(const QString &code)
{
    if (code == automatic)
        return true;
    for (const auto &entry : entries()) {
        if (entry.code == code)
            return true;
    }
    return false;
}

} // namespace DictationLanguage

QByteArray DictationSettings::encode() const
{
    QJsonObject o;
    o.insert(QStringLiteral("enabled"), enabled);
    o.insert(QStringLiteral("shortcut"), DictationShortcuts::rawValue(shortcut));
    if (input) {
        o.insert(QStringLiteral("input"),
                 QJsonObject{{QStringLiteral("id"), input->id}, {QStringLiteral("name"), input->name}});
    }
    o.insert(QStringLiteral("language"), language);
    o.insert(QStringLiteral("vocabulary"), QJsonArray::fromStringList(vocabulary));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<DictationSettings> DictationSettings::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    DictationSettings s;
    if (const QJsonValue v = o.value(u"enabled"); v.isBool())
        s.enabled = v.toBool();
    if (const QJsonValue v = o.value(u"shortcut"); v.isString()) {
        // A stored "fn" falls back too: no key arrives for it here.
        const auto shortcut = DictationShortcuts::fromRawValue(v.toString());
        if (shortcut && *shortcut != DictationShortcut::fn)
            s.shortcut = *shortcut;
    }
    if (const QJsonValue v = o.value(u"input"); v.isObject()) {
        const QJsonObject input = v.toObject();
        // Both members must be text, otherwise no microphone is set; half an entry is not kept.
        if (input.value(u"id").isString() && input.value(u"name").isString())
            s.input = DictationInput{input.value(u"id").toString(), input.value(u"name").toString()};
    }
    if (const QJsonValue v = o.value(u"language"); v.isString() && DictationLanguage::isSupported(v.toString()))
        s.language = v.toString();
    if (const QJsonValue v = o.value(u"vocabulary"); v.isArray()) {
        QStringList terms;
        bool allText = true;
        // One element that is not text discards the whole list, whereas a text that fails the
        // cleaning is dropped alone.
        for (const QJsonValue &element : v.toArray()) {
            if (!element.isString()) {
                allText = false;
                break;
            }
            terms.append(element.toString());
        }
        if (allText)
            s.vocabulary = keyterms(terms);
    }
    return s;
}

// Trimming comes first, so the later tests judge the text that will be kept. For example " Foo ",
// "foo", "marl", "Bar" gives "Foo", "Bar".
QStringList DictationSettings::keyterms(const QStringList &terms)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &raw : terms) {
        const QString term = text::trimmed(raw);
        const qsizetype length = text::graphemeCount(term);
        if (length < 1 || length > maxTermLength)
            continue;
        if (term.compare(QLatin1String("Marl"), Qt::CaseInsensitive) == 0)
            continue;
        // Lower case serves only for the comparison; the kept term has the spelling of its first
        // occurrence.
        const QString folded = term.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        kept.append(term);
        // Tested after an append, so rejected terms and duplicates do not use up places.
        if (kept.size() == maxTerms)
            break;
    }
    return kept;
}

// "a, b\r\nc" is cut into "a", " b" and "c": the empty piece between \r and \n is skipped, and the
// list overload trims the space.
QStringList DictationSettings::keyterms(const QString &typed)
{
    QStringList pieces;
    QString current;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        const bool lineBreak = c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x0085)
            || c == QChar(0x2028) || c == QChar(0x2029);
        if (c == u',' || lineBreak) {
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last term may have no separator after it, so it is added here.
    if (!current.isEmpty())
        pieces.append(current);
    return keyterms(pieces);
}

// Pressing at 0 s gives start, and releasing at 1 s gives finish. Releasing at 0.1 s instead gives
// cancel and remembers 0.1 as lastTap; a press at 0.4 s is then 0.3 s later, inside
// doubleTapWindow, and gives handsFree. Releasing that press gives none, and the recording runs on
// until the next press gives finish.
DictationKeyMachine::Action DictationKeyMachine::handle(const Event &event, double t)
{
    using K = State::Kind;
    using E = Event::Kind;
    const bool isShortcut = event.kind == E::shortcut;
    switch (m_state.kind) {
    case K::idle:
        if (!isShortcut) {
            // Another key or modifier between two taps clears lastTap, so the next press counts as
            // a first one.
            m_state = State::idle();
            return Action::none;
        }
        if (!event.down)
            return Action::none;
        // Pressed along with another modifier, the key starts nothing, and it must be released
        // before a new press counts.
        if (event.otherModifiers) {
            m_state = State::waitingForRelease();
            return Action::none;
        }
        // Without the first comparison, a time earlier than lastTap would give a negative
        // difference and pass as a double tap.
        if (m_state.lastTap && t >= *m_state.lastTap && t - *m_state.lastTap <= doubleTapWindow) {
            m_state = State::holding(t, true);
            return Action::handsFree;
        }
        m_state = State::holding(t, false);
        return Action::start;
    case K::holding:
        // The dictation key is still down here, so the state waits for its release; going to idle
        // would let a repeated press start a new recording.
        if (!isShortcut) {
            m_state = State::waitingForRelease();
            return Action::cancel;
        }
        // Repeated presses during a hold are ignored, so since keeps the time of the first one.
        if (event.down)
            return Action::none;
        // Tested before tapLimit, so the second press of a double tap leads to hands-free mode
        // however short it was.
        if (m_state.handsFree) {
            m_state = State::handsFreeMode();
            return Action::none;
        }
        // A release at exactly tapLimit is no longer a tap and finishes the recording.
        if (t - m_state.since < tapLimit) {
            m_state = State::idle(t);
            return Action::cancel;
        }
        m_state = State::idle();
        return Action::finish;
    case K::handsFree:
        // Finishing happens on the press, so the release that follows still has to be swallowed.
        if (isShortcut && event.down) {
            m_state = State::waitingForRelease();
            return Action::finish;
        }
        // Other keys and modifiers do not disturb a hands-free recording, unlike a held one. The
        // dictation key is already up, so idle can follow directly.
        if (event.kind == E::key && event.escape) {
            m_state = State::idle();
            return Action::cancel;
        }
        return Action::none;
    case K::waitingForRelease:
        if (isShortcut && !event.down)
            m_state = State::idle();
        return Action::none;
    }
    return Action::none;
}

// True once the recording can no longer turn out to be a short tap. For a press at 10 s it is
// false at 10.1 and true from 10.25, the same boundary handle uses on release.
bool DictationKeyMachine::isConfirmedRecording(double t) const
{
    switch (m_state.kind) {
    case State::Kind::idle:
    case State::Kind::waitingForRelease: return false;
    case State::Kind::handsFree: return true;
    case State::Kind::holding: return m_state.handsFree || t - m_state.since >= tapLimit;
    }
    return false;
}

void DictationKeyMachine::recordingEnded()
{
    // A held key will still send its release, which must not count as a new event; in hands-free
    // mode the key is already up. The other two states stay as they are.
    if (m_state.kind == State::Kind::holding)
        m_state = State::waitingForRelease();
    else if (m_state.kind == State::Kind::handsFree)
        m_state = State::idle();
}

} // namespace marl
