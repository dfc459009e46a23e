#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace marl {

// The key held to dictate. Raw values are stored; on X11 the keys are identified by keycode.
enum class DictationShortcut { fn, rightOption, rightCommand };

namespace DictationShortcuts {
// Every case in order, and the ones this desktop can offer: X11 never sees a PC keyboard's Fn.
std::span<const DictationShortcut> all();
std::span<const DictationShortcut> offered();
QString rawValue(DictationShortcut shortcut);
std::optional<DictationShortcut> fromRawValue(const QString &raw);
QString title(DictationShortcut shortcut);   // "Right Alt"
QString keyName(DictationShortcut shortcut); // the short name inside sentences and hints
QSet<quint16> keyCodes(DictationShortcut shortcut); // X11 keycodes of the key
} // namespace DictationShortcuts

struct DictationLanguageEntry {
    QString code;
    QString name;
};

namespace DictationLanguage {
inline const QString automatic = QStringLiteral("auto");
std::span<const DictationLanguageEntry> all();
bool isSupported(const QString &code);
} // namespace DictationLanguage

// A chosen microphone: its device id and display name.
struct DictationInput {
    QString id;
    QString name;
    bool operator==(const DictationInput &) const = default;
};

struct DictationSettings {
    bool enabled = false;
    // Fn cannot be seen on X11, so Right Alt is the default and the fallback.
    DictationShortcut shortcut = DictationShortcut::rightOption;
    std::optional<DictationInput> input;
    QString language = DictationLanguage::automatic;
    QStringList vocabulary;

    bool operator==(const DictationSettings &) const = default;

    // Compact JSON object; "input" left out when none.
    QByteArray encode() const;
    // Tolerant field by field; nothing when the bytes are not a JSON object.
    static std::optional<DictationSettings> decode(const QByteArray &json);

    // The cleaning rule of the words to spell: trimmed, 1 to 80 characters, not the product's
    // name, first of each case-insensitive duplicate, at most 99.
    static QStringList keyterms(const QStringList &terms);
    // Splits typed text at commas and line breaks, then cleans.
    static QStringList keyterms(const QString &text);

    static constexpr qsizetype maxTermLength = 80;
    static constexpr qsizetype maxTerms = 99;
};

// Turns presses and releases of the dictation key, other keys and other modifiers into start,
// hands-free start, finish and cancel. Times are seconds on one monotonic clock.
class DictationKeyMachine {
public:
    static constexpr double tapLimit = 0.25;
    static constexpr double doubleTapWindow = 0.35;

    struct State {
        enum class Kind { idle, holding, handsFree, waitingForRelease };
        Kind kind = Kind::idle;
        std::optional<double> lastTap; // idle
        double since = 0;              // holding
        bool handsFree = false;        // holding: the second press of a double tap
        bool operator==(const State &) const = default;

        static State idle(std::optional<double> lastTap = std::nullopt) { return {Kind::idle, lastTap, 0, false}; }
        static State holding(double since, bool handsFree) { return {Kind::holding, std::nullopt, since, handsFree}; }
        static State handsFreeMode() { return {Kind::handsFree, std::nullopt, 0, false}; }
        static State waitingForRelease() { return {Kind::waitingForRelease, std::nullopt, 0, false}; }
    };

    struct Event {
        enum class Kind { shortcut, key, otherModifier };
        Kind kind = Kind::otherModifier;
        bool down = false;           // shortcut
        bool otherModifiers = false; // shortcut
        bool escape = false;         // key
        bool operator==(const Event &) const = default;

        static Event shortcut(bool down, bool otherModifiers) { return {Kind::shortcut, down, otherModifiers, false}; }
        static Event key(bool escape) { return {Kind::key, false, false, escape}; }
        static Event otherModifier() { return {Kind::otherModifier, false, false, false}; }
    };

    enum class Action { none, start, handsFree, finish, cancel };

    Action handle(const Event &event, double time);
    bool isHolding() const { return m_state.kind == State::Kind::holding && !m_state.handsFree; }
    bool isConfirmedRecording(double time) const;
    // The controller ended the recording itself (failure, limit, interruption).
    void recordingEnded();
    void reset() { m_state = State::idle(); }

    const State &state() const { return m_state; }

private:
    State m_state = State::idle();
};

} // namespace marl
