#pragma once
// Product constants. The store address and advert ids are deployment settings: the app copies
// them in from its settings at start-up (docs/settings.md), before the first scene loads.

#include <string>

namespace zarvello {

struct ProductInfo {
    static inline const std::string gameName = "Zarvello";
    static inline std::string RateMeUrl = "https://zarvello.example/store";
    static inline const std::string BundleVersion = "0.1.5";
    static inline const std::string BundleVersionCode = "8";

    static inline const std::string SplashScene = "SplashScene";
    static inline const std::string MainMenu = "MenuScene";
    static inline const std::string SinglePlayer = "SinglePlayer";
    static inline const std::string MultiplayerLobby = "MultiPlayerLobby";
    // The duel scene has no constant of its own; its name is fixed by the build list.
    static inline const std::string MultiPlayerGamePlay = "MultiPlayerGamePlay";

    // Advertising network ids (Android, iOS) and video-advert game ids.
    static inline std::string appID, bannerID, interstitialID;
    static inline std::string appIDIOS, bannerIDIOS, interstitialIDIOS;
    static inline std::string videoGameIdAndroid, videoGameIdIOS;
};

} // namespace zarvello
