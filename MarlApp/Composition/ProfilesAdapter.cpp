/*
 * Forwards the model's profile calls to the profile store and converts what the model's loader
 * returns into the store's own type.
 */
#include "Composition/ProfilesAdapter.h"

#include "Environment/AccountProfile.h"
#include "Environment/ProfileStore.h"

namespace marl {

namespace {

// The loader is taken by value: the coroutine's frame then holds its own copy while it is
// suspended. A reference could dangle.
QCoro::Task<Result<ProfileStore::Profile>> loadForStore(AppModelProfiles::Loader load)
{
    auto loaded = co_await load();
    if (!loaded)
        co_return fail(loaded.error());
    std::optional<AccountProfile> profile;
    // Without profile data the user is still passed on, with an empty profile beside it.
    if (loaded->profile)
        profile = AccountProfile::fromJson(*loaded->profile);
    co_return ProfileStore::Profile(std::move(profile), loaded->user);
}

} // namespace

ProfilesAdapter::ProfilesAdapter(ProfileStore &store) : m_store(store) {}

void ProfilesAdapter::reset(const std::optional<QString> &owner)
{
    m_store.reset(owner);
}

QCoro::Task<void> ProfilesAdapter::refresh(QString owner, bool force, Loader load)
{
    return m_store.refresh(std::move(owner), force, [load = std::move(load)]() { return loadForStore(load); });
}

std::optional<QString> ProfilesAdapter::owner() const
{
    return m_store.owner();
}

std::optional<QString> ProfilesAdapter::name() const
{
    return m_store.name();
}

} // namespace marl
