#pragma once

#include "Environment/AccountProfile.h"
#include "Environment/AuthUser.h"
#include "Runtime/Clock.h"
#include "Runtime/Result.h"

#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace marl {

// What the application shows of the signed-in account: its name and its photo. It decides
// whether a refresh runs (one at a time, an unforced one at most once a minute), which name and
// photo win, and downloads and scales the photo. The caller hands it the profile load.
class ProfileStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ nameText NOTIFY nameChanged)
    Q_PROPERTY(bool hasName READ hasName NOTIFY nameChanged)
    Q_PROPERTY(QImage image READ imageValue NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
public:
    using Profile = std::pair<std::optional<AccountProfile>, AuthUser>;
    using Loader = std::function<QCoro::Task<Result<Profile>>()>;
    using ImageLoader = std::function<QCoro::Task<Result<QImage>>(QUrl)>;

    // Without an image loader the store downloads photos itself (with `network`, or its own).
    explicit ProfileStore(Clock &clock = Clock::system(), ImageLoader loadImage = {},
                          QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);

    const std::optional<QString> &name() const { return m_name; }
    const std::optional<QImage> &image() const { return m_image; }
    const std::optional<QString> &owner() const { return m_owner; }
    const std::optional<QUrl> &imageURL() const { return m_imageURL; }
    QUuid generation() const { return m_generation; }
    bool isLoading() const { return m_loading; }
    QDateTime nextRefresh() const { return m_nextRefresh; }

    QString nameText() const { return m_name.value_or(QString()); }
    bool hasName() const { return m_name.has_value(); }
    QImage imageValue() const { return m_image.value_or(QImage()); }
    bool hasImage() const { return m_image.has_value(); }

    // A new account (none when nobody is signed in): everything shown is dropped.
    void reset(std::optional<QString> owner);
    // Never fails towards the caller.
    QCoro::Task<void> refresh(QString id, bool force, Loader load);

    // Fetches a photo and scales it to at most 256 pixels on its longer side; refuses replies
    // outside 2xx, bodies over 5 MiB (stopping the transfer there) and data that is no image.
    static QCoro::Task<Result<QImage>> downloadImage(QUrl url, QNetworkAccessManager *network, Clock *clock);

    static constexpr qint64 maximumPhotoBytes = 5 * 1024 * 1024;
    static constexpr int thumbnailSide = 256;

Q_SIGNALS:
    void nameChanged();
    void imageChanged();
    void loadingChanged();
    void ownerChanged();

private:
    void setName(std::optional<QString> name);
    void setImage(std::optional<QImage> image);
    void setLoading(bool loading);
    void endRefresh(const QUuid &token);

    Clock &m_clock;
    ImageLoader m_loadImage;
    QNetworkAccessManager *m_network;
    std::optional<QString> m_name;
    std::optional<QImage> m_image;
    std::optional<QString> m_owner;
    QUuid m_generation = QUuid::createUuid();
    bool m_loading = false;
    QDateTime m_nextRefresh; // null: the distant past
    std::optional<QUrl> m_imageURL;
};

} // namespace marl
