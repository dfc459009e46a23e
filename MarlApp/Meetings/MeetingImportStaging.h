#pragma once

#include <QString>
#include <QStringView>
#include <QTemporaryDir>

#include <memory>

// The folders a meeting import fills before it moves the finished meeting into the library:
// "<meetings root>/.import-" and six letters. Each is marked in use by this process from the
// moment it is made until it goes, so clearing an earlier run's never takes one an import of this
// run is filling, on whatever thread either runs.
namespace marl::import_staging {

// A new staging folder in root, 0700; null when it could not be made. It is removed with
// everything in it when the last holder lets go (or earlier by remove()).
std::shared_ptr<QTemporaryDir> make(const QString &root);

// Whether name is exactly one a staging folder gets.
bool isStagingName(QStringView name);

// Removes the staging folders an import of an earlier run left in root when that run ended
// before it could clean up: only entries directly in root with a staging name that are real
// folders of this user (a link is never followed, here or anywhere below, and no other file
// system is entered), and not one in use by this process. Nothing else in root is touched. Only
// for a caller that knows no other running Marl uses root. Answers how many went.
int removeLeftovers(const QString &root);

} // namespace marl::import_staging
