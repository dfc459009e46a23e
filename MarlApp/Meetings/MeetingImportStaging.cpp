#include "Meetings/MeetingImportStaging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marl::import_staging {

namespace {

constexpr QLatin1StringView prefix(".import-");
// QTemporaryDir's stand-in for the template's XXXXXX: six letters of A-Z and a-z.
constexpr qsizetype randomLetters = 6;
// An import puts import/<meeting>/parts/<file> in its folder; what lies deeper, it did not make.
constexpr int maxDepth = 8;

using Identity = std::pair<dev_t, ino_t>;

// Held while a staging folder is made and registered, while one is removed by its holder, and
// while a leftover is checked and removed: a folder is never both in use and being cleared.
std::mutex &registryLock()
{
    static std::mutex lock;
    return lock;
}

std::multiset<Identity> &inUse()
{
    static std::multiset<Identity> folders;
    return folders;
}

std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    const int listing = ::dup(folder);
    if (listing < 0)
        return names;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Empties and removes the folder `name` of `parent`, which must still be the folder `expected`
// was read from. Every entry is looked at without following it: a link is removed as a link, a
// folder of another file system (a mount) is left, and so is what lies below maxDepth.
bool removeTree(int parent, const char *name, const struct stat &expected, int depth)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat opened {};
    if (::fstat(folder, &opened) != 0 || opened.st_dev != expected.st_dev || opened.st_ino != expected.st_ino) {
        ::close(folder);
        return false;
    }
    bool emptied = true;
    for (const std::string &entry : entryNames(folder)) {
        struct stat status {};
        if (::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_dev != expected.st_dev) {
            emptied = false;
        } else if (S_ISDIR(status.st_mode)) {
            emptied = depth > 0 && removeTree(folder, entry.c_str(), status, depth - 1) && emptied;
        } else if (::unlinkat(folder, entry.c_str(), 0) != 0) {
            emptied = false;
        }
    }
    ::close(folder);
    return emptied && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

std::shared_ptr<QTemporaryDir> make(const QString &root)
{
    const std::scoped_lock lock(registryLock());
    auto dir = std::make_unique<QTemporaryDir>(root + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    struct stat status {};
    if (::lstat(QFile::encodeName(dir->path()).constData(), &status) != 0)
        return nullptr; // removed with the object
    const Identity identity{status.st_dev, status.st_ino};
    inUse().insert(identity);
    return std::shared_ptr<QTemporaryDir>(dir.release(), [identity](QTemporaryDir *stage) {
        const std::scoped_lock released(registryLock());
        delete stage;
        inUse().erase(inUse().find(identity));
    });
}

bool isStagingName(QStringView name)
{
    if (name.size() != prefix.size() + randomLetters || !name.startsWith(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

int removeLeftovers(const QString &root)
{
    if (root.isEmpty() || !QFileInfo(root).isAbsolute())
        return 0;
    const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    int removed = 0;
    for (const std::string &name : entryNames(folder)) {
        if (!isStagingName(QFile::decodeName(name.c_str())))
            continue;
        const std::scoped_lock lock(registryLock());
        struct stat status {};
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
            || status.st_uid != ::geteuid() || inUse().contains(Identity{status.st_dev, status.st_ino}))
            continue;
        if (removeTree(folder, name.c_str(), status, maxDepth))
            ++removed;
    }
    ::close(folder);
    return removed;
}

} // namespace marl::import_staging
