/*
 * Shows a line of text until its condition holds or finish() is called, and remembers that in the
 * preferences under the hint's key. onStart hides a hint whose key already reads 1, lateUpdate
 * polls the two callbacks, and finish is where the key gets written.
 */
#include "scenes/OneTimeHint.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Reflect.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Text.h"
#include "scenes/Widgets.h"

namespace zarvello::ui {

namespace {
platform::Prefs* prefsOf(platform::Engine& engine) {
    return engine.services().prefs;
}
} // namespace

void OneTimeHint::onStart() {
    platform::Prefs* prefs = prefsOf(engine());
    if (prefs && prefs->getInt(key, 0) == 1)
        gameObject().setActive(false);
}

void OneTimeHint::lateUpdate() {
    if (isDone && isDone()) {
        finish();
        return;
    }
    bool away = makesWay && makesWay();
    // Only the text component is switched, so the object stays active, and the setter runs just
    // when the state has to change.
    if (line && line->enabled() == away)
        line->setEnabled(!away);
}

void OneTimeHint::finish() {
    // Without a preferences service the hint still goes away, but nothing is remembered.
    if (platform::Prefs* prefs = prefsOf(engine()); prefs && prefs->getInt(key, 0) != 1) {
        prefs->setInt(key, 1);
        prefs->save();
    }
    gameObject().setActive(false);
}

const platform::ClassInfo& OneTimeHint::reflection() const {
    static const platform::ClassInfo info = platform::Reflect<OneTimeHint>("OneTimeHint")
                                                .field("key", &OneTimeHint::key)
                                                .field("line", &OneTimeHint::line)
                                                .op("finish", &OneTimeHint::finish)
                                                .build();
    return info;
}

OneTimeHint& oneTimeHint(platform::Scene& scene, platform::GameObject& parent, const OneTimeHintDef& def) {
    auto& line = text(scene, parent,
                      {.name = "Hint",
                       .rect = def.rect,
                       .text = def.text,
                       .fontSize = def.fontSize,
                       .color = palette::white});
    // isDone and makesWay stay empty here, so the caller sets them on the returned hint.
    auto& hint = line.gameObject().addComponent<OneTimeHint>();
    hint.key = def.key;
    hint.line = &line;
    return hint;
}

} // namespace zarvello::ui
