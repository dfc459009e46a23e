#pragma once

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

// One installed application as the platform's discovery reports it.
struct CatalogApp {
    QString bundleId;
    QString name;
    std::vector<QString> aliases;
    QUrl location;
    bool browser = false;
};

struct Catalog {
    std::map<QString, QString> names;
    std::map<QString, std::vector<QString>> aliases;
    std::map<QString, QUrl> locations;
    std::set<QString> browsers;
    std::vector<QString> ids; // by display name, locale-aware
    std::vector<QUrl> registeredURLs;

    // Built from discovered applications; the first entry of a bundle id wins.
    static Catalog from(std::vector<CatalogApp> apps, std::vector<QUrl> registeredURLs = {});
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

ComputerResult<void> checkApp(const QString &bundleId, const std::set<QString> &userAllowed,
                              const std::vector<QString> &leaseApps);
// "scheme://host[:port]" in lower case for an http(s) address with a host and no credentials.
std::optional<QString> normalizedOrigin(const QString &text);

} // namespace ComputerPolicy

namespace WindowMatch {
// Left, top, width and height each within 2 points.
bool close(const QRectF &a, const QRectF &b);
} // namespace WindowMatch

} // namespace marl
