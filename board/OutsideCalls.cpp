/*
 * Keeps one receiver pointer for adverts and one for the profile panel, and forwards a board
 * request to the receiver registered at that moment. The pointers are not owned; a request made
 * while its pointer is null is dropped, not queued.
 */
#include "board/OutsideCalls.h"

namespace zarvello::board {

namespace {
IAdvertRequests* s_adverts = nullptr;
IProfileRefresh* s_profile = nullptr;
} // namespace

void setAdvertRequests(IAdvertRequests* adverts) {
    s_adverts = adverts;
}
IAdvertRequests* advertRequests() {
    return s_adverts;
}
void setProfileRefresh(IProfileRefresh* refresh) {
    s_profile = refresh;
}
IProfileRefresh* profileRefresh() {
    return s_profile;
}

void requestBanner() {
    if (s_adverts)
        s_adverts->showBanner();
}
void requestHideBanner() {
    if (s_adverts)
        s_adverts->hideBanner();
}
void requestSkipableVideo() {
    if (s_adverts)
        s_adverts->showSkipableVideoAdd();
}
void requestProfileRedraw() {
    if (s_profile)
        s_profile->raiseUpdateStats();
}

} // namespace zarvello::board
