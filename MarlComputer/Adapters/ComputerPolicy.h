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
};

// The platform's side: installed applications (given the app names or ids asked for, which a
// discovery may use to find more), the registered application locations that still exist, and the
// default web browser. Until a platform installs its own, the catalog is empty.
struct Environment {
    std::function<std::vector<CatalogApp>(const std::vector<QString> &queries, const std::vector<QUrl> &registered)>
        discover;
    std::function<std::optional<QString>()> defaultBrowser;
};
void setEnvironment(Environment environment);

// The shared catalog, built on first use; safe from any thread.
std::shared_ptr<const Catalog> catalog();
// Rebuilds the shared catalog, keeping earlier registered locations and adding what the queries name.
std::shared_ptr<const Catalog> refreshCatalog(const std::vector<QString> &queries);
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

} // namespace ComputerPolicy

// Which applications the user allows computer control to use: every catalogued application but
// the maker's own, answered afresh from the shared catalog on each read.
struct ComputerAppSettings {
    std::set<QString> allowed() const;
    bool isAllowed(const QString &bundleId) const;
};

} // namespace marl
