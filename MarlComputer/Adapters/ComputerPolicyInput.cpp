// The input side of the computer-control policy: which activations, keys and texts are harmless,
// need the user's approval, or are refused.
#include "Adapters/ComputerPolicy.h"

#include "Runtime/Graphemes.h"
#include "Runtime/Text.h"

namespace marl::ComputerPolicy {

namespace {

using Set = std::set<QString>;

// The designed applications whose every input needs approval; each reads the applications that
// stand for it here (terminals, settings, keyrings, code editors). Script editors, Automator and
// Shortcuts have no counterpart.
const std::vector<QString> &inputApprovalApps()
{
    // In lower case, because requiresInputApproval also compares them with the lowered id
    // directly, which catches an application that the catalog does not list.
    static const std::vector<QString> apps{
        QStringLiteral("com.apple.terminal"),          QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("com.mitchellh.ghostty"),       QStringLiteral("dev.warp.warp-stable"),
        QStringLiteral("com.apple.scripteditor2"),     QStringLiteral("com.apple.automator"),
        QStringLiteral("com.apple.shortcuts"),         QStringLiteral("com.apple.systempreferences"),
        QStringLiteral("com.apple.keychainaccess"),    QStringLiteral("com.apple.passwords"),
        QStringLiteral("com.apple.securityagent"),     QStringLiteral("com.microsoft.vscode"),
        QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("com.apple.dt.xcode"),
    };
    return apps;
}

// The password managers' makers publish their Linux builds under the same reverse-DNS names.
const std::vector<QString> &passwordManagerPrefixes()
{
    static const std::vector<QString> prefixes{QStringLiteral("com.agilebits."), QStringLiteral("com.1password."),
                                               QStringLiteral("com.bitwarden."), QStringLiteral("com.dashlane.")};
    return prefixes;
}

// Desktop ids (lower case) of password managers that carry no maker's prefix: the makers' own
// packages and the desktop's keyrings. Not every entry lists the Security category (1Password's
// says Office), so the keyring role alone misses some.
const Set &passwordManagerApps()
{
    // Compared with the whole lowered id, so an entry in mixed case or a partial id would never
    // match.
    static const Set apps{
        QStringLiteral("1password"),
        QStringLiteral("bitwarden"),
        QStringLiteral("dashlane"),
        QStringLiteral("org.keepassxc.keepassxc"),
        QStringLiteral("keepassxc"),
        QStringLiteral("org.gnome.seahorse.application"),
        QStringLiteral("seahorse"),
        QStringLiteral("org.kde.kwalletmanager5"),
        QStringLiteral("org.kde.kwalletmanager"),
        QStringLiteral("kwalletmanager5"),
        QStringLiteral("kwalletmanager"),
    };
    return apps;
}

const Set &consequentialWords()
{
    // Each entry must be one lower-case run of letters, since words() yields nothing else: "Send
    // now" holds "send" and matches, "Sender" does not, and an entry of two words could never
    // match.
    static const Set words{
        QStringLiteral("send"),       QStringLiteral("buy"),       QStringLiteral("purchase"),   QStringLiteral("pay"),
        QStringLiteral("order"),      QStringLiteral("delete"),    QStringLiteral("trash"),      QStringLiteral("remove"),
        QStringLiteral("post"),       QStringLiteral("publish"),   QStringLiteral("submit"),     QStringLiteral("share"),
        QStringLiteral("print"),      QStringLiteral("install"),   QStringLiteral("uninstall"),  QStringLiteral("transfer"),
        QStringLiteral("withdraw"),   QStringLiteral("refund"),    QStringLiteral("subscribe"),  QStringLiteral("unsubscribe"),
        QStringLiteral("erase"),      QStringLiteral("reset"),     QStringLiteral("authorize"),  QStringLiteral("grant"),
        QStringLiteral("unlock"),     QStringLiteral("password"),  QStringLiteral("permission"), QStringLiteral("permissions"),
        QStringLiteral("enviar"),     QStringLiteral("supprimer"), QStringLiteral("eliminar"),   QStringLiteral("acheter"),
        QStringLiteral("pagar"),      QStringLiteral("送信"),      QStringLiteral("削除"),       QStringLiteral("購入"),
    };
    return words;
}

const Set &confirmationWords()
{
    // These count only when they are the whole trimmed label: "Continue" asks for approval,
    // "Continue reading" goes on to the role test.
    static const Set words{QStringLiteral("continue"), QStringLiteral("confirm"), QStringLiteral("ok"),
                           QStringLiteral("yes"),      QStringLiteral("allow"),   QStringLiteral("approve"),
                           QStringLiteral("accept"),   QStringLiteral("agree"),   QStringLiteral("proceed")};
    return words;
}

const Set &controlRoles()
{
    // A named element with one of these roles may be activated without approval once the label
    // tests pass; another role asks, unless the label is a web address.
    static const Set roles{
        QStringLiteral("AXButton"),      QStringLiteral("AXLink"),         QStringLiteral("AXMenuItem"),
        QStringLiteral("AXMenuBarItem"), QStringLiteral("AXTab"),          QStringLiteral("AXRadioButton"),
        QStringLiteral("AXCheckBox"),    QStringLiteral("AXDisclosureTriangle"), QStringLiteral("AXPopUpButton"),
        QStringLiteral("AXMenuButton"),  QStringLiteral("AXSlider"),       QStringLiteral("AXIncrementor"),
        QStringLiteral("AXRow"),         QStringLiteral("AXCell"),         QStringLiteral("AXTextField"),
        QStringLiteral("AXTextArea"),    QStringLiteral("AXComboBox"),     QStringLiteral("AXSearchField"),
    };
    return roles;
}

const Set &selectionRoles()
{
    // When the activation selects an item, these roles pass before the label is read, so picking a
    // row titled "Delete" needs no approval.
    static const Set roles{QStringLiteral("AXRow"), QStringLiteral("AXCell"), QStringLiteral("AXTab"),
                           QStringLiteral("AXRadioButton")};
    return roles;
}

const Set &submitRoles()
{
    // Roles on which Return counts as pressing the element; returnMaySubmit reads them outside
    // browsers, mail and chat.
    static const Set roles{QStringLiteral("AXButton"), QStringLiteral("AXMenuItem"), QStringLiteral("AXLink")};
    return roles;
}

const Set &keyAllowlist()
{
    // Serves two ends in decideKey: the keys that can still be approved in an application whose
    // every input needs approval, and the keys allowed elsewhere once the stricter tests have
    // passed. Keys are matched as exact strings, so modifiers must stand in the canonical order
    // used here.
    static const Set keys{
        QStringLiteral("tab"),    QStringLiteral("shift+tab"), QStringLiteral("up"),       QStringLiteral("down"),
        QStringLiteral("left"),   QStringLiteral("right"),     QStringLiteral("escape"),   QStringLiteral("pageup"),
        QStringLiteral("pagedown"), QStringLiteral("home"),    QStringLiteral("end"),      QStringLiteral("return"),
        QStringLiteral("cmd+a"),  QStringLiteral("cmd+c"),     QStringLiteral("cmd+v"),    QStringLiteral("cmd+z"),
        QStringLiteral("cmd+f"),  QStringLiteral("cmd+l"),     QStringLiteral("cmd+t"),    QStringLiteral("cmd+w"),
        QStringLiteral("cmd+n"),
    };
    return keys;
}

const Set &finderApprovalKeys()
{
    // Neither key is in keyAllowlist, so without this table the file manager would have them
    // blocked instead of put to the user.
    static const Set keys{QStringLiteral("cmd+delete"), QStringLiteral("cmd+alt+v")};
    return keys;
}

const Set &finderKeys()
{
    // These widen keyAllowlist for the file manager; cmd+o in an application with no such table
    // ends up blocked.
    static const Set keys{QStringLiteral("cmd+shift+g"), QStringLiteral("cmd+shift+n"), QStringLiteral("cmd+i"),
                          QStringLiteral("cmd+alt+l"),   QStringLiteral("cmd+o"),       QStringLiteral("cmd+down"),
                          QStringLiteral("cmd+up"),      QStringLiteral("cmd+1"),       QStringLiteral("cmd+2"),
                          QStringLiteral("cmd+3"),       QStringLiteral("cmd+4")};
    return keys;
}

const Set &notesKeys()
{
    static const Set keys{QStringLiteral("cmd+shift+u"), QStringLiteral("cmd+up"),         QStringLiteral("cmd+down"),
                          QStringLiteral("cmd+shift+up"), QStringLiteral("cmd+shift+down"), QStringLiteral("shift+up"),
                          QStringLiteral("shift+down"),   QStringLiteral("shift+left"),     QStringLiteral("shift+right")};
    return keys;
}

const Set &browserKeys()
{
    static const Set keys{QStringLiteral("cmd+["),    QStringLiteral("cmd+]"),     QStringLiteral("cmd+left"),
                          QStringLiteral("cmd+right"), QStringLiteral("alt+left"), QStringLiteral("alt+right"),
                          QStringLiteral("ctrl+tab"),  QStringLiteral("ctrl+shift+tab")};
    return keys;
}

// The words of a label: lower case, split at every character that is not a letter.
std::vector<QString> words(const QString &label)
{
    std::vector<QString> out;
    QString current;
    // Walks code points and not UTF-16 units, so a letter outside the basic plane stays whole.
    // "Don't send 2 files" gives don, t, send, files.
    for (const char32_t c : label.toLower().toUcs4()) {
        if (QChar::isLetter(c)) {
            current.append(QString::fromUcs4(&c, 1));
        } else if (!current.isEmpty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.isEmpty())
        out.push_back(std::move(current));
    return out;
}

bool isMailOrMessages(const QString &bundleId)
{
    return standsFor(bundleId, mail) || standsFor(bundleId, messages);
}

bool isLineBreak(char32_t c)
{
    // Line feed, vertical tab, form feed, carriage return, next line, line separator and paragraph
    // separator.
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool requiresInputApproval(const QString &bundleId)
{
    const QString lower = bundleId.toLower();
    const auto known = catalog();
    for (const QString &designed : inputApprovalApps()) {
        // The catalog compares ids in their own case, so it gets the id as passed, while the fixed
        // list gets the lowered one.
        if (lower == designed || known->standsFor(bundleId, designed))
            return true;
    }
    for (const QString &prefix : passwordManagerPrefixes()) {
        if (lower.startsWith(prefix))
            return true;
    }
    return passwordManagerApps().contains(lower);
}

bool isConsequential(const QString &label)
{
    for (const QString &word : words(label)) {
        if (consequentialWords().contains(word))
            return true;
    }
    return false;
}

bool activationNeedsApproval(const QString &role, const QString &label, bool focusesText, bool selectsItem)
{
    // The order decides: focusing a text field passes whatever its label says, whereas a press
    // goes through the label tests before the role test, so a button named "Send" asks although
    // its role is an ordinary control.
    if (focusesText)
        return false;
    if (selectsItem && selectionRoles().contains(role))
        return false;
    if (isConsequential(label))
        return true;
    const QString t = text::trimmed(label).toLower();
    // An unnamed element cannot be judged by its label, so the user decides.
    if (t.isEmpty())
        return true;
    if (confirmationWords().contains(t))
        return true;
    // A label that is itself a web address passes whatever the role, but only after
    // isConsequential: one with "delete" as a word in its path has already been sent for approval.
    if (normalizedOrigin(label))
        return false;
    return !controlRoles().contains(role);
}

bool nativeActionNeedsApproval(const QString &action, const QString &role, const QString &label)
{
    if (action == u"AXShowMenu" || action == u"AXCancel")
        return false;
    static const Set activation{QStringLiteral("AXPress"),       QStringLiteral("AXPick"),
                                QStringLiteral("AXIncrement"),   QStringLiteral("AXDecrement"),
                                QStringLiteral("AXMarkChecked"), QStringLiteral("AXMarkUnchecked")};
    // Both exemptions are switched off here, so AXPress on a row is judged by its label and not
    // let through as a selection.
    if (activation.contains(action))
        return activationNeedsApproval(role, label, false, false);
    // An action that no test above names is put to the user.
    return true;
}

bool isComposeField(const std::optional<QString> &bundleId, const std::optional<QString> &role,
                    const std::optional<QString> &subrole, const std::optional<QString> &label)
{
    if (!bundleId || !isMailOrMessages(*bundleId))
        return false;
    // Inside a mail or chat client an unknown role is taken as a message body, the stricter answer
    // for checkType and decideKey.
    if (!role || role->isEmpty())
        return true;
    if (subrole == QStringLiteral("AXSearchField"))
        return false;
    // Looks for the letters anywhere, so "Searching" counts as well, unlike the whole-word test in
    // returnMaySubmit. A missing label leaves the field a message body.
    return !label.value_or(QString()).toLower().contains(u"search");
}

bool returnMaySubmit(const std::optional<QString> &bundleId, const std::optional<QString> &role,
                     const std::optional<QString> &subrole, const std::optional<QString> &label, bool isTextInput)
{
    if (bundleId && requiresInputApproval(*bundleId))
        return true;
    // Comes before the search exemption, so a field labelled "Search or delete" still counts as
    // submitting.
    if (isConsequential(label.value_or(QString())))
        return true;
    const std::vector<QString> labelWords = words(label.value_or(QString()));
    const auto has = [&labelWords](const char *w) {
        return std::find(labelWords.begin(), labelWords.end(), QString::fromLatin1(w)) != labelWords.end();
    };
    // Return in a search box is taken to run a search, so it passes even in a browser or mail
    // client, which would answer true below.
    if (isTextInput
        && (subrole == QStringLiteral("AXSearchField") || role == QStringLiteral("AXSearchField") || has("search") || has("find")))
        return false;
    if (!bundleId)
        return !role || submitRoles().contains(*role);
    if (isBrowser(*bundleId))
        return true;
    if (isMailOrMessages(*bundleId))
        return true;
    if (role)
        return submitRoles().contains(*role);
    // Without a role, only the file manager and the notes application are taken as harmless; in
    // another application Return may submit.
    return !(isFileManager(*bundleId) || standsFor(*bundleId, notes));
}

KeyDecision decideKey(const QString &key, const std::optional<QString> &bundleId, bool inCompose, bool submits)
{
    if (bundleId && isBlocked(*bundleId))
        return KeyDecision::blocked;
    // Returns for good, so the tables below never widen such an application: in a terminal cmd+c
    // asks, while cmd+p is blocked and not put to the user.
    if (bundleId && requiresInputApproval(*bundleId))
        return keyAllowlist().contains(key) ? KeyDecision::needsApproval : KeyDecision::blocked;
    if (key == u"cmd+p")
        return KeyDecision::needsApproval;
    if (bundleId) {
        if (standsFor(*bundleId, mail) && key == u"cmd+shift+d")
            return KeyDecision::needsApproval;
        if (isFileManager(*bundleId) && finderApprovalKeys().contains(key))
            return KeyDecision::needsApproval;
        // cmd+return is in no allowing table, so outside a message body it is blocked in the end;
        // plain return goes on to the submits test.
        if (inCompose && isMailOrMessages(*bundleId) && (key == u"return" || key == u"cmd+return"))
            return KeyDecision::needsApproval;
    }
    // Must come before the allowing steps, since return is in keyAllowlist and would pass there.
    if (submits && key == u"return")
        return KeyDecision::needsApproval;
    if (bundleId) {
        if ((isFileManager(*bundleId) && finderKeys().contains(key))
            || (standsFor(*bundleId, notes) && notesKeys().contains(key)))
            return KeyDecision::allowed;
        // The designed browser with keys of its own has no build here: its table is empty.
        if (isBrowser(*bundleId) && browserKeys().contains(key))
            return KeyDecision::allowed;
    }
    // A key that no table knows is blocked: cmd+q falls through to here.
    return keyAllowlist().contains(key) ? KeyDecision::allowed : KeyDecision::blocked;
}

ComputerResult<void> checkType(const QString &text, bool inCompose)
{
    if (text.isEmpty())
        return fail(ComputerError::badRequest(QStringLiteral("Give the text to type.")));
    // Counts graphemes, so a letter with a combining accent takes one of the 500 and not two.
    if (text::exceedsGraphemes(text, typeLimit))
        return fail(ComputerError::blocked(BlockReason::textTooLong, QStringLiteral("Type at most ") + QString::number(typeLimit)
                                                                          + QStringLiteral(" characters in one cu_type.")));
    if (inCompose) {
        for (const QString &character : text::graphemes(text)) {
            // The first code point is enough: a line break starts a grapheme of its own, and
            // carriage return plus line feed form one that begins with the carriage return.
            if (isLineBreak(text::firstCodePoint(character)))
                return fail(ComputerError::blocked(
                    BlockReason::newlineInCompose,
                    QStringLiteral("Marl does not type a new line in this field, because Return can send a message or "
                                   "submit a form. Type the text without it, then use cu_key return, which asks the user first.")));
        }
    }
    return {};
}

ComputerResult<void> checkReviewedText(const QString &text)
{
    // Measured in bytes, so a text within checkType's limit can fail here: 500 kana are 500
    // characters but 1500 bytes, over the 900. Exactly 900 bytes pass.
    if (text.toUtf8().size() > reviewedTextBytes)
        return fail(ComputerError::blocked(BlockReason::textTooLong,
                                           QStringLiteral("Use shorter text so the approval can show it in full.")));
    return {};
}

} // namespace marl::ComputerPolicy
