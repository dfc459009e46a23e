#pragma once

#include "AppModel/AppModelServices.h"

namespace marl {

class ProfileStore;

// The profile store as the application model uses it.
class ProfilesAdapter final : public AppModelProfiles {
public:
    explicit ProfilesAdapter(ProfileStore &store);

    void reset(const std::optional<QString> &owner) override;
    QCoro::Task<void> refresh(QString owner, bool force, Loader load) override;
    std::optional<QString> owner() const override;
    std::optional<QString> name() const override;

private:
    ProfileStore &m_store;
};

} // namespace marl
