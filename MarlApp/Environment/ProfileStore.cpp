/*
 * Loads the name and photo of the current account and publishes them through change signals.
 * refresh() awaits the caller's loader, sets the name, then fetches the photo if its address is
 * new or no photo is held. Since the account can change during either wait, reset() draws a new
 * m_generation, and a refresh applies its results only while the generation it started with is
 * still current. The setters emit only on a real change.
 */
#include "Environment/ProfileStore.h"

#include "Runtime/AwaitReply.h"
#include "Runtime/Text.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

namespace marl {

namespace {

using namespace std::chrono_literals;

const QString photoFailure = QStringLiteral("The profile photo could not be loaded.");

} // namespace

ProfileStore::ProfileStore(Clock &clock, ImageLoader loadImage, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_clock(clock), m_loadImage(std::move(loadImage)), m_network(network)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

void ProfileStore::setName(std::optional<QString> name)
{
    if (name == m_name)
        return;
    m_name = std::move(name);
    Q_EMIT nameChanged();
}

void ProfileStore::setImage(std::optional<QImage> image)
{
    // cacheKey() identifies the shared image data, not the pixels: a copy of the current image
    // counts as equal, while the same photo decoded again counts as new.
    if (image.has_value() == m_image.has_value() && (!image || image->cacheKey() == m_image->cacheKey()))
        return;
    m_image = std::move(image);
    Q_EMIT imageChanged();
}

void ProfileStore::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ProfileStore::reset(std::optional<QString> owner)
{
    // The new generation makes any refresh still waiting discard its result. Clearing the loading
    // flag below lets the new account refresh at once, without waiting for the old one.
    m_generation = QUuid::createUuid();
    if (owner != m_owner) {
        m_owner = std::move(owner);
        Q_EMIT ownerChanged();
    }
    setName(std::nullopt);
    setImage(std::nullopt);
    m_imageURL.reset();
    m_nextRefresh = QDateTime();
    setLoading(false);
}

void ProfileStore::endRefresh(const QUuid &token)
{
    // An outdated refresh must not clear the flag, which may by now belong to a newer one.
    if (m_generation == token)
        setLoading(false);
}

QCoro::Task<void> ProfileStore::refresh(QString id, bool force, Loader load)
{
    if (!m_owner || *m_owner != id || m_loading)
        co_return;
    const QDateTime now = m_clock.now();
    if (!force && m_nextRefresh.isValid() && now < m_nextRefresh)
        co_return;
    const QUuid token = m_generation;
    setLoading(true);
    // The minute counts from the start of the load and is set before the outcome is known, so a
    // failed load also holds back unforced ones. After a start at 12:00:00, an unforced call at
    // 12:00:59 returns and one at 12:01:00 runs.
    m_nextRefresh = now.addSecs(60);

    QPointer<ProfileStore> self(this);
    const Result<Profile> loaded = co_await load();
    if (!self)
        co_return;
    // The result is tested first because the last condition reads its value. A profile for another
    // user id is dropped like a failure, leaving the shown name and photo alone.
    if (!loaded || m_generation != token || !m_owner || *m_owner != id || loaded->second.id != id) {
        endRefresh(token);
        co_return;
    }
    const auto &[profile, user] = *loaded;

    std::optional<QString> name;
    if (profile && profile->name) {
        const QString trimmed = text::trimmed(*profile->name);
        if (!trimmed.isEmpty())
            name = trimmed;
    }
    // A profile name of only spaces trims to nothing and gives way to the user's own name.
    setName(name ? name : user.name);

    const std::optional<QUrl> address = profile ? profile->photoURL(user.avatarURL, m_clock.now()) : user.avatarURL;
    // The address alone is not enough: after a failed download it is remembered but m_image is
    // empty, so the next refresh tries again.
    if (address == m_imageURL && m_image) {
        endRefresh(token);
        co_return;
    }
    m_imageURL = address;
    // The old photo goes before the download starts, so it is not shown for an address it did not
    // come from.
    setImage(std::nullopt);
    if (!address) {
        endRefresh(token);
        co_return;
    }

    Result<QImage> photo = failUser(photoFailure);
    if (m_loadImage)
        photo = co_await m_loadImage(*address);
    else
        photo = co_await downloadImage(*address, m_network, &m_clock);
    if (!self)
        co_return;
    if (photo && m_generation == token && m_owner && *m_owner == id && m_imageURL == address)
        setImage(*photo);
    endRefresh(token);
}

QCoro::Task<Result<QImage>> ProfileStore::downloadImage(QUrl url, QNetworkAccessManager *network, Clock *clock)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply *reply = network->get(request);
    // The reply is released through deleteLater on every return path.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(reply, [](QNetworkReply *r) { r->deleteLater(); });

    // Stop the transfer as soon as it is known to be too large, rather than buffer it first.
    const auto tooLarge = limitReply(reply, maximumPhotoBytes);
    const ReplyOutcome outcome = co_await awaitReply(reply, *clock, 20s);
    // A transfer stopped for its size may also end as not finished; it is left for the next check,
    // which reports a photo failure instead of a connection problem.
    if (outcome != ReplyOutcome::Finished && !*tooLarge)
        co_return failUser(QStringLiteral("Could not reach Marl. Check your connection and try again."));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*tooLarge || !status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        co_return failUser(photoFailure);
    const QByteArray data = reply->readAll();
    if (data.size() > maximumPhotoBytes)
        co_return failUser(photoFailure);

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling during the decode avoids building the full image: 4000x3000 is read as 256x192. If
    // the size is not known beforehand, the check after reading scales instead.
    if (size.isValid() && std::max(size.width(), size.height()) > thumbnailSide)
        reader.setScaledSize(size.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        co_return failUser(photoFailure);
    if (std::max(image.width(), image.height()) > thumbnailSide)
        image = image.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    co_return image;
}

} // namespace marl
