#include "features/profile/presentation/providers/user_info_provider.h"

namespace velora {

UserInfoState UserInfoState::copyWith(std::optional<QString> nickname, std::optional<QString> faceUrl,
                                      std::optional<bool> isLoading, std::optional<int> gender,
                                      std::optional<QString> username, std::optional<QString> phone,
                                      std::optional<QString> phoneMasked) const {
    UserInfoState next = *this;
    if (nickname) next.nickname = std::move(nickname);
    if (faceUrl) next.faceUrl = std::move(faceUrl);
    if (isLoading) next.isLoading = *isLoading;
    if (gender) next.gender = gender;
    if (username) next.username = std::move(username);
    if (phone) next.phone = std::move(phone);
    if (phoneMasked) next.phoneMasked = std::move(phoneMasked);
    return next;
}

}  // namespace velora
