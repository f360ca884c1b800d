/*
 * Shows three modal dialogs, for logging in, sharing a post and inviting friends, and passes the
 * player's choice to a callback. Each show method calls open(), which replaces a dialog of the
 * same name and hands back a titled panel, then fills that panel and wires an accepting button and
 * Cancel. Both buttons share one callback; closing() runs it while the fields still exist and then
 * destroys the dialog's root. Replacing a dialog or calling close() destroys it without running
 * its callback.
 */
#include "scenes/SocialDialogs.h"

#include <algorithm>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Toggle.h"
#include "scenes/Widgets.h"

namespace zarvello::ui {

namespace {

// The button places below count on this width: Cancel covers x 140 to 500 and the accepting button
// 600 to 960, leaving 140 at both edges.
constexpr float panelWidth = 1100;

// Answers once, while the dialog's fields can still be read, and then takes the dialog away (an
// answer that opened a dialog of the same name has already replaced this one).
template <class F> auto closing(platform::Ref<platform::GameObject> dialog, F answer) {
    // The dialog is looked up twice: before the answer, so a press on a dialog already gone does
    // nothing, and after it, because the answer itself may have removed the dialog. The lambda is
    // mutable so that an answer can move its captured data out, as the invite's does.
    return [dialog, answer = std::move(answer)]() mutable {
        if (!dialog.get())
            return;
        answer();
        if (platform::GameObject* object = dialog.get())
            object->destroy();
    };
}

// The permissions as a player reads them ("public_profile" is the network's name for it).
std::string joined(const std::vector<std::string>& permissions) {
    std::vector<std::string> items;
    for (const auto& p : permissions)
        items.push_back(p == "public_profile" ? "public profile" : p == "email" ? "email address" : p);
    std::string out;
    // The first item is tested first, so a single one gets no joiner. The list public_profile,
    // email, user_friends gives "public profile, email address and user_friends"; an empty list
    // gives an empty string.
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// A white box with a thin deep-blue edge (a text field, a check box); returns the white inside.
platform::Image& framed(platform::Scene& scene, platform::GameObject& parent, const std::string& name,
                        float x, float y, float w, float h, bool catchesTouches) {
    // This outer box is what the caller gets back, so anything added to it is placed from the
    // outer corner, not the white area's, and draws over the white as a later child.
    auto& edge = image(
        scene, parent,
        {.name = name, .rect = at(x, y, w, h), .color = palette::deep, .raycastTarget = catchesTouches});
    image(scene, edge.gameObject(),
          {.name = "Inside", .rect = at(4, 4, w - 8, h - 8), .color = palette::white});
    return edge;
}

// A dialog's note: one plain line across the panel at `y`, above its buttons.
constexpr float noteRowHeight = 60;
// A dark red that reads on the paper panel (6.7:1).
constexpr platform::Color hintRed = platform::Color::rgb(0xB00020);
platform::Text& noteLine(platform::Scene& scene, platform::GameObject& panel, std::string note, float y) {
    return text(scene, panel,
                {.name = "Note",
                 .rect = at(60, y, panelWidth - 120, 50),
                 .text = std::move(note),
                 .fontSize = 30,
                 .color = palette::deep,
                 .alignment = platform::TextAnchor::MiddleLeft});
}

// The back key answers a dialog as its Cancel button does.
class CancelsOnBack final : public platform::Component {
  public:
    platform::Button* cancel = nullptr;

    // Goes through press(), so the back key takes the same path as a tap on Cancel and the caller
    // still gets its refusal. Nothing happens until cancel is set.
    void update() override {
        if (cancel && engine().input().backKeyDown())
            cancel->press();
    }
    const platform::ClassInfo& reflection() const override {
        static const platform::ClassInfo info =
            platform::Reflect<CancelsOnBack>("CancelsOnBack").field("cancel", &CancelsOnBack::cancel).build();
        return info;
    }
};

// A dialog's Cancel at `y`: red with white text, as every red button of the game, and the button
// the back key presses.
platform::Button& cancelButton(platform::Scene& scene, platform::GameObject& panel, float y) {
    auto& cancel = button(scene, panel,
                          {.name = "Cancel",
                           .rect = at(140, y, 360, 120),
                           .label = "Cancel",
                           .sprite = "buttonRed",
                           .labelColor = palette::white});
    // The component sits on the dialog's root, so it goes away together with the button it points
    // to. This needs the panel to be a direct child of the root, as open() makes it.
    panel.parent()->addComponent<CancelsOnBack>().cancel = &cancel;
    return cancel;
}

} // namespace

// Returns the panel, not the root: callers put their fields on it and reach the root through
// parent(). The height must be worked out beforehand, since nothing here resizes the panel later.
platform::GameObject& SocialDialogs::open(const std::string& name, const std::string& title, float height) {
    platform::Scene& scene = m_engine.scenes().persistent();
    // One pass does two things: it forgets refs whose object is gone, since closing() destroys a
    // dialog without touching m_open, and it destroys a dialog of the same name. Dialogs of other
    // names stay open.
    std::erase_if(m_open, [&](const platform::Ref<platform::GameObject>& ref) {
        platform::GameObject* object = ref.get();
        if (object && object->name() == name)
            object->destroy();
        return !object || object->name() == name;
    });
    auto& root = scene.create(name);
    root.rect = at(0, 0, 1920, 1080);
    dimLayer(scene, root);
    auto& panel = image(scene, root,
                        {.name = "Panel",
                         .rect = centred(panelWidth, height),
                         .sprite = "panel",
                         .color = palette::panel,
                         .raycastTarget = true});
    auto& header = image(
        scene, panel.gameObject(),
        {.name = "Header", .rect = at(0, 0, panelWidth, 110), .sprite = "panelDark", .color = palette::deep});
    text(scene, header.gameObject(),
         {.name = "Title",
          .rect = at(40, 0, panelWidth - 80, 110),
          .text = title,
          .fontSize = 50,
          .color = palette::white});
    m_open.emplace_back(&root);
    return panel.gameObject();
}

void SocialDialogs::showLogin(std::string name, std::vector<std::string> permissions, LoginDone done) {
    platform::Scene& scene = m_engine.scenes().persistent();
    auto& panel = open("SocialLogin", "Log in to your social account", 620);
    text(scene, panel,
         {.name = "Asks",
          .rect = at(60, 140, panelWidth - 120, 110),
          .text = "Zarvello would like to read your " + joined(permissions) +
                  ". Nothing leaves this device: this is the offline account.",
          .fontSize = 32,
          .alignment = platform::TextAnchor::MiddleLeft,
          .bold = false});
    text(scene, panel,
         {.name = "NameLabel",
          .rect = at(60, 280, 220, 100),
          .text = "Name",
          .fontSize = 40,
          .alignment = platform::TextAnchor::MiddleLeft});
    auto& box = framed(scene, panel, "Name", 280, 280, 760, 100, true);
    auto& field = box.gameObject().addComponent<platform::InputField>();
    field.characterLimit = 24;
    field.textComponent = &text(scene, box.gameObject(),
                                {.name = "Text",
                                 .rect = at(30, 0, 700, 100),
                                 .fontSize = 40,
                                 .alignment = platform::TextAnchor::MiddleLeft,
                                 .bold = false});
    field.placeholder = &text(scene, box.gameObject(),
                              {.name = "Placeholder",
                               .rect = at(30, 0, 700, 100),
                               .text = "Your first name",
                               .fontSize = 40,
                               .color = platform::Color::rgb(0x8a8aa0),
                               .alignment = platform::TextAnchor::MiddleLeft,
                               .bold = false});
    field.setTextWithoutNotify(name);

    auto& allow =
        button(scene, panel,
               {.name = "Allow", .rect = at(600, 440, 360, 120), .label = "Allow", .sprite = "button"});
    auto& cancel = cancelButton(scene, panel, 440);
    platform::Ref<platform::GameObject> dialog(panel.parent());
    platform::Ref<platform::InputField> input(&field);
    // Both buttons need the one callback, so their listeners share it and keep it alive after this
    // method returns. It may be empty, in which case the dialog just closes.
    auto answer = std::make_shared<LoginDone>(std::move(done));
    allow.onClick.addListener(closing(dialog, [answer, input] {
        std::string typed = input ? input->text() : std::string();
        // Surrounding blanks are not part of a name.
        auto first = typed.find_first_not_of(" \t");
        // For two blanks, "Ann" and a tab, first is 2 and the last letter is at 4, so the length
        // is 4 - 2 + 1 = 3. Input of blanks alone is caught before substr, which would throw on
        // npos; the callback then gets true with an empty name.
        typed =
            first == std::string::npos ? "" : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
        if (*answer)
            (*answer)(true, typed);
    }));
    cancel.onClick.addListener(closing(dialog, [answer] {
        if (*answer)
            (*answer)(false, "");
    }));
}

void SocialDialogs::showShare(platform::SocialShareDef share, std::string note, ShareDone done) {
    platform::Scene& scene = m_engine.scenes().persistent();
    // Needed before open(), which fixes the height. A note makes the panel 760 high instead of 700
    // and moves the buttons from 530 to 590, so 50 stay free below them either way.
    const float noteHeight = note.empty() ? 0 : noteRowHeight;
    auto& panel = open("SocialShare", "Share a post", 700 + noteHeight);
    auto& post = framed(scene, panel, "Post", 60, 140, panelWidth - 120, 360, false);
    text(scene, post.gameObject(),
         {.name = "PostTitle",
          .rect = at(30, 20, panelWidth - 180, 70),
          .text = share.title,
          .fontSize = 40,
          .alignment = platform::TextAnchor::MiddleLeft});
    text(scene, post.gameObject(),
         {.name = "Description",
          .rect = at(30, 100, panelWidth - 180, 170),
          .text = share.description,
          .fontSize = 32,
          .alignment = platform::TextAnchor::UpperLeft,
          .bold = false});
    text(scene, post.gameObject(),
         {.name = "Link",
          .rect = at(30, 280, panelWidth - 180, 60),
          .text = share.contentUrl,
          .fontSize = 28,
          .color = palette::deep,
          .alignment = platform::TextAnchor::MiddleLeft,
          .bold = false});
    if (!note.empty())
        noteLine(scene, panel, std::move(note), 515);
    // Uses the saved noteHeight, because by now note has been moved from and no longer tells
    // whether there was one.
    const float buttonsTop = 530 + noteHeight;
    auto& postButton = button(
        scene, panel,
        {.name = "PostButton", .rect = at(600, buttonsTop, 360, 120), .label = "Post", .sprite = "button"});
    auto& cancel = cancelButton(scene, panel, buttonsTop);
    platform::Ref<platform::GameObject> dialog(panel.parent());
    auto answer = std::make_shared<ShareDone>(std::move(done));
    postButton.onClick.addListener(closing(dialog, [answer] {
        if (*answer)
            (*answer)(true);
    }));
    cancel.onClick.addListener(closing(dialog, [answer] {
        if (*answer)
            (*answer)(false);
    }));
}

// Offers the first 12 friends at most. The callback gets true with at least one id, in list order
// and not in the order of ticking, or false with an empty list. Without friends there is nothing
// to tick, so only Cancel or the back key answers.
void SocialDialogs::showInvite(std::string message, std::vector<platform::SocialFriend> friends,
                               int maxRecipients, std::string note, InviteDone done) {
    platform::Scene& scene = m_engine.scenes().persistent();
    // Two friends share a row, rounded up: 5 friends give 3 rows, 12 or more give 6, none gives 0.
    // The 12 must match the limit of the loop below.
    const int rows = static_cast<int>((std::min<std::size_t>(friends.size(), 12) + 1) / 2);
    const float listTop = 250, rowHeight = 80;
    // The row above the buttons holds the note, or the hint of a Send with nobody ticked.
    const float noteHeight = noteRowHeight;
    // With 3 rows the panel is 250 + 240 + 180 + 60 = 730 high and its buttons run from 590 to
    // 710. With 6 rows it is 970, which still fits the 1080 high root.
    auto& panel = open("SocialInvite", "Invite friends", listTop + rows * rowHeight + 180 + noteHeight);
    text(scene, panel,
         {.name = "Message",
          .rect = at(60, 130, panelWidth - 120, 100),
          .text = "\"" + message + "\"",
          .fontSize = 32,
          .alignment = platform::TextAnchor::MiddleLeft,
          .bold = false});
    auto& list = scene.create("Friends", &panel);
    list.rect = at(60, listTop, panelWidth - 120, rows * rowHeight);
    // Entry i of toggles and entry i of ids belong to the same friend, so the two lists must be
    // filled together. They are shared because the listeners outlive this method.
    auto toggles = std::make_shared<std::vector<platform::Ref<platform::Toggle>>>();
    auto ids = std::make_shared<std::vector<std::string>>();
    for (std::size_t i = 0; i < friends.size() && i < 12; ++i) {
        // Fills from left to right, then down: i = 3 goes to x 500, y 80. The integer division i /
        // 2 keeps a pair on one row.
        float x = (i % 2) * 500.0f, y = (i / 2) * rowHeight;
        // Invisible but touchable over its whole area, so a tap on the name ticks the friend as
        // well as one on the box.
        auto& row = image(scene, list,
                          {.name = "Friend" + std::to_string(i + 1),
                           .rect = at(x, y, 480, rowHeight - 10),
                           .color = platform::colors::clear,
                           .raycastTarget = true});
        auto& check = framed(scene, row.gameObject(), "Box", 0, 5, 60, 60, false);
        auto& mark =
            image(scene, check.gameObject(),
                  {.name = "Check", .rect = at(12, 12, 36, 36), .sprite = "circle", .color = palette::mint});
        text(scene, row.gameObject(),
             {.name = "Name",
              .rect = at(80, 0, 400, rowHeight - 10),
              .text = friends[i].name,
              .fontSize = 36,
              .alignment = platform::TextAnchor::MiddleLeft,
              .bold = false});
        auto& toggle = row.gameObject().addComponent<platform::Toggle>();
        toggle.graphic = &mark;
        toggle.setIsOnWithoutNotify(false);
        toggles->emplace_back(&toggle);
        ids->push_back(friends[i].id);
        // A limit of zero or less means no limit.
        if (maxRecipients > 0) {
            platform::Ref<platform::Toggle> self(&toggle);
            toggle.onValueChanged.addListener([toggles, self, maxRecipients](bool on) {
                if (!on)
                    return;
                // The new tick is part of this count. With a limit of 2, a third tick counts 3 and
                // is taken back without a notification, while the two earlier ones stay.
                int ticked = 0;
                for (auto& t : *toggles)
                    ticked += t && t->isOn();
                // One over the limit: this tick does not count.
                if (ticked > maxRecipients && self)
                    self->setIsOnWithoutNotify(false);
            });
        }
    }
    const float noteTop = listTop + rows * rowHeight + 15;
    platform::Ref<platform::GameObject> noteRef;
    if (!note.empty())
        noteRef = &noteLine(scene, panel, std::move(note), noteTop).gameObject();
    float buttonsTop = listTop + rows * rowHeight + 40 + noteHeight;
    auto& send =
        button(scene, panel,
               {.name = "Send", .rect = at(600, buttonsTop, 360, 120), .label = "Send", .sprite = "button"});
    auto& cancel = cancelButton(scene, panel, buttonsTop);
    platform::Ref<platform::GameObject> dialog(panel.parent());
    auto answer = std::make_shared<InviteDone>(std::move(done));
    // Send with nobody ticked says so and keeps the dialog: the player ticks someone or cancels.
    auto& hint = text(scene, panel,
                      {.name = "Hint",
                       .rect = at(60, noteTop, panelWidth - 120, 50),
                       .text = "Tick at least one friend to send the invitation.",
                       .fontSize = 30,
                       .color = hintRed,
                       .alignment = platform::TextAnchor::MiddleLeft});
    // Hint and note share the same row, so only one may be visible. Send swaps them, and nothing
    // swaps them back while the dialog stays open.
    hint.gameObject().setActive(false);
    platform::Ref<platform::GameObject> hintRef(&hint.gameObject());
    // Not wrapped in closing() like the other buttons, because closing() destroys the dialog after
    // its answer and a Send with nobody ticked must keep it. The wrapper is therefore made and
    // called on the spot, only once there is a pick.
    send.onClick.addListener([dialog, answer, toggles, ids, hintRef, noteRef] {
        std::vector<std::string> picked;
        for (std::size_t i = 0; i < toggles->size(); ++i)
            if ((*toggles)[i] && (*toggles)[i]->isOn())
                picked.push_back((*ids)[i]);
        if (picked.empty()) {
            if (platform::GameObject* shown = hintRef.get())
                shown->setActive(true);
            if (platform::GameObject* replaced = noteRef.get())
                replaced->setActive(false);
            return;
        }
        closing(dialog, [answer, picked = std::move(picked)]() mutable {
            if (*answer)
                (*answer)(true, std::move(picked));
        })();
    });
    cancel.onClick.addListener(closing(dialog, [answer] {
        if (*answer)
            (*answer)(false, {});
    }));
}

void SocialDialogs::close() {
    // Refs to dialogs that were already answered can still be in the list; they are empty and are
    // skipped.
    for (auto& ref : m_open)
        if (platform::GameObject* object = ref.get())
            object->destroy();
    m_open.clear();
}

} // namespace zarvello::ui
