#pragma once

#include "Adapters/WindowMatch.h"
#include "Broker/ComputerError.h"

#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace marl {

// Which applications computer control may drive, and the catalog of installed applications.
namespace ComputerPolicy {

// What an installed application is to the rules that name designed applications: the file
// manager and the default browser are the standard applications, listed first; the others stand
// for the designed mail, messages, terminal, settings, keychain and code-editor applications.
enum class AppRole { fileManager, defaultBrowser, mail, messages, terminal, settings, keyring, ide };

// One installed application as the platform's discovery reports it.
struct CatalogApp {
    QString bundleId;
    QString name;
    std::vector<QString> aliases;
    QUrl location;
    bool browser = false;
    std::set<AppRole> roles;
};

// The role a designed application identifier stands for on this platform ("com.apple.finder" is
// the file manager, "com.apple.mail" the mail clients, ...); nothing for one without a counterpart.
std::optional<AppRole> roleOf(const QString &designedId);

struct Catalog {
    std::map<QString, QString> names;
    std::map<QString, std::vector<QString>> aliases;
    std::map<QString, QUrl> locations;
    std::set<QString> browsers;
    // The standard applications (file manager, default browser) first, then the rest in plain
    // string order.
    std::vector<QString> ids;
    std::vector<QUrl> registeredURLs;
    std::map<AppRole, std::vector<QString>> roles;

    // Built from discovered applications; the first entry of a bundle id wins.
    static Catalog from(std::vector<CatalogApp> apps, std::vector<QUrl> registeredURLs = {});
    // The ids that play the role, in discovery order.
    std::vector<QString> idsWith(AppRole role) const;
    // The ids that stand for a designed identifier: its role's ids, else the id itself when listed.
    std::vector<QString> idsFor(const QString &designedId) const;
    // The catalog's name for the id, else the id.
    QString displayName(const QString &bundleId) const;
    // Whether the id, its name or an alias, in lower case, is one of the lower-case queries.
    bool matches(const std::set<QString> &queries, const QString &bundleId) const;
    // Whether the id is one of those that stand for the designed identifier.
    bool standsFor(const QString &bundleId, const QString &designedId) const;
    bool hasRole(const QString &bundleId, AppRole role) const;
};

// The platform's side: installed applications (given the app names or ids asked for, which a
// discovery may use to find more), the registered application locations that still exist, and the
// default web browser. Until a platform installs its own, the catalog is empty.
struct Environment {
    std::function<std::vector<CatalogApp>(const std::vector<QString> &queries, const std::vector<QUrl> &registered)>
        discover;
    std::function<std::optional<QString>()> defaultBrowser;
    // Who installed it, so that a platform can tell whether its own is still the one in use.
    const void *source = nullptr;
};
void setEnvironment(Environment environment);
bool hasEnvironmentFrom(const void *source);

// The shared catalog, built on first use; safe from any thread.
std::shared_ptr<const Catalog> catalog();
// Rebuilds the shared catalog, keeping earlier registered locations and adding what the queries name.
std::shared_ptr<const Catalog> refreshCatalog(const std::vector<QString> &queries);
// Builds a new catalog of the source's environment without holding readers up, and puts it in
// place unless the environment was replaced meanwhile; nothing then.
std::shared_ptr<const Catalog> rebuildCatalog(const void *source);
std::optional<QString> defaultBrowser();

// The maker's own applications are never driven.
inline constexpr char16_t ownBundlePrefix[] = u"com.marlworks.";
// At most 155 characters: an ASCII letter or digit, then letters, digits, "." and "-".
bool isBundleId(const QString &text);
// The maker's own applications (any case).
bool isBlocked(const QString &bundleId);

ComputerResult<void> checkApp(const QString &bundleId, const std::set<QString> &userAllowed,
                              const std::vector<QString> &leaseApps);
// "scheme://host[:port]" in lower case for an http(s) address with a host and no credentials.
std::optional<QString> normalizedOrigin(const QString &text);

// Designed identifiers the rules name; on this platform each stands for the applications of its
// role in the catalog (see roleOf).
inline const QString finder = QStringLiteral("com.apple.finder");
inline const QString notes = QStringLiteral("com.apple.Notes");
inline const QString mail = QStringLiteral("com.apple.mail");
inline const QString messages = QStringLiteral("com.apple.MobileSMS");
// Whether the application is one that stands for the designed identifier, in the shared catalog.
bool standsFor(const QString &bundleId, const QString &designedId);
bool isFileManager(const QString &bundleId);
bool isBrowser(const QString &bundleId);

// Web pages.
// New-tab and blank pages, on which anything may be done.
const std::set<QString> &blankPages();
// Account and password pages that are never acted on, nor any host below them.
const std::set<QString> &blockedHosts();
// Whether a browser page may be acted on for a lease with these (normalised) origins; blocked
// with the reason origin_blocked otherwise.
ComputerResult<void> checkPage(const std::optional<QString> &url, const std::vector<QString> &origins);

// Input and keys.
enum class KeyDecision { allowed, needsApproval, blocked };
inline constexpr qsizetype typeLimit = 500;
inline constexpr qsizetype reviewedTextBytes = 900;

// Every input to the application needs the user's approval: terminals, settings, keyrings and
// password managers, code editors and script tools.
bool requiresInputApproval(const QString &bundleId);
// The label names a consequential act (a word such as "send" or "delete").
bool isConsequential(const QString &label);
bool activationNeedsApproval(const QString &role, const QString &label, bool focusesText, bool selectsItem);
bool nativeActionNeedsApproval(const QString &action, const QString &role, const QString &label);
// The field is a message body of a mail or chat client, where a line break could send.
bool isComposeField(const std::optional<QString> &bundleId, const std::optional<QString> &role,
                    const std::optional<QString> &subrole, const std::optional<QString> &label);
// Return in the focused element may send a message or submit a form.
bool returnMaySubmit(const std::optional<QString> &bundleId, const std::optional<QString> &role,
                     const std::optional<QString> &subrole, const std::optional<QString> &label, bool isTextInput);
// The decision for one key combination (canonical form) in one application and field.
KeyDecision decideKey(const QString &key, const std::optional<QString> &bundleId, bool inCompose, bool submits);
// The text may be typed: 1 to 500 characters, no line break in a compose field.
ComputerResult<void> checkType(const QString &text, bool inCompose);
// The text fits in an approval (900 bytes of UTF-8).
ComputerResult<void> checkReviewedText(const QString &text);

} // namespace ComputerPolicy

// Which applications the user allows computer control to use: every catalogued application but
// the maker's own, answered afresh from the shared catalog on each read.
struct ComputerAppSettings {
    std::set<QString> allowed() const;
    bool isAllowed(const QString &bundleId) const;
};

} // namespace marl
