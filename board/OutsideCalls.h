#pragma once
// Calls from the board into parts that are built later: the advert coordinator (banner and
// skippable videos) and the profile panel's refresh flag. The board never waits for or depends on
// their result, so until those parts register themselves the calls do nothing.
//
// The advert coordinator calls setAdvertRequests(this) when it is created and
// setAdvertRequests(nullptr) when it goes; the profile panel does the same with
// setProfileRefresh.
//
// Thread safety: main thread only.

namespace zarvello::board {

class IAdvertRequests {
  public:
    virtual ~IAdvertRequests() = default;
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    virtual void showSkipableVideoAdd() = 0;
};

class IProfileRefresh {
  public:
    virtual ~IProfileRefresh() = default;
    // Raises the panel's updateStats flag: it re-reads the profile on its next frame.
    virtual void raiseUpdateStats() = 0;
};

void setAdvertRequests(IAdvertRequests* adverts);
IAdvertRequests* advertRequests();
void setProfileRefresh(IProfileRefresh* refresh);
IProfileRefresh* profileRefresh();

// The calls the board makes; each does nothing while no receiver is registered.
void requestBanner();
void requestHideBanner();
void requestSkipableVideo();
void requestProfileRedraw();

} // namespace zarvello::board
