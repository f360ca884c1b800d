#pragma once
// A picture: a sprite tinted by a colour, drawn whole or as a fill (bars, gauges).

#include "platform/ui/Graphic.h"
#include "platform/ui/Sprite.h"

namespace platform {

class Image final : public Graphic {
  public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // Where the fill starts. Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top;
    // Radial360: 0 bottom, 1 right, 2 top, 3 left.
    enum FillOrigin { OriginLeft = 0, OriginRight = 1, OriginBottom = 0, OriginTop = 1 };

    SpritePtr sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return m_fillAmount; }
    void setFillAmount(float amount) { m_fillAmount = clamp01(amount); }
    // Sets the sprite by name from sprites() (null and a log line when unknown).
    void setSpriteByName(const std::string& name);
    const std::string& spriteName() const;

    const ClassInfo& reflection() const override;

  private:
    float m_fillAmount = 1;
};

} // namespace platform
