#pragma once
// A board that shows every kind of art at once: the five cups in slots (one lifted and tilted),
// a side-by-side and a stacked card, stars, coins, gems, an avatar, an emote in a speech bubble,
// three flags, a text panel, a loading bar, a radial timer and a button. The render tests, the
// frame benchmark and docs/look.md use it; it is not a game scene.

namespace platform {

class Scene;

void buildTestBoard(Scene& scene);

} // namespace platform
