/*
 * Creates one local person's six input triggers on the action layer and keeps raw pointers to
 * them; AddTrigger takes ownership, and the destructor or Reindex removes them again. The
 * constructor gives each trigger a default key from a key block, then replaces it with a binding
 * stored under "ctrl_<p>_<action>", which Save writes back. BindController and Reindex rewrite the
 * bindings or ids in place. ReadInput turns the triggers' pressed state into ProfileInput bits
 * each frame, and Shown, ShownName and ToLayout turn the name and bindings into text for screens.
 */
#include "Profile.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/app/Layout.h"
#include "engine/core/Locale.h"
#include "engine/core/Settings.h"
#include "engine/input/Input.h"
#include "engine/input/InputPump.h"
#include "engine/input/KeyTable.h"

namespace GAME {

namespace {

namespace Dik = Orvel::Dik;

// Three people on one keyboard: arrows with Left Ctrl and Left Shift; W A S D
// with E and Q; I J K L with O and U. No key of one block is in another, and
// none of them is Escape, Pause, F9 (toilet mode) or F11 (full screen).
const uint8_t kBlockKeys[3][ActionCount] = {
    {Dik::Up, Dik::Down, Dik::Left, Dik::Right, Dik::LeftCtrl, Dik::LeftShift},
    {Dik::W, Dik::S, Dik::A, Dik::D, Dik::E, Dik::Q},
    {Dik::I, Dik::K, Dik::J, Dik::L, Dik::O, Dik::U},
};

// Larger than any real held count, so in ReadInput's comparisons an unpressed direction counts as
// pressed longest ago and never wins.
constexpr uint32_t kNotPressed = 0xFFFFFFFFu;

// A smaller result means the trigger was pressed more recently. A missing trigger reads as not
// pressed.
uint32_t HeldFor(const Orvel::InputTrigger* t) { return t && t->IsPressed() ? t->heldFrames : kNotPressed; }

}  // namespace

const char* const Profile::kActionNames[ActionCount] = {"Up", "Down", "Left", "Right", "Primary", "Secondary"};
// What the guided binding asks for, in the player's language.
const char* const Profile::kActionLabels[ActionCount] = {"%controls_up",    "%controls_down",    "%controls_left",
                                                         "%controls_right", "%controls_primary", "%controls_secondary"};

// An out-of-range block or action yields 0, which is no key.
uint32_t Profile::BlockKey(int block, int action) {
    if (action < 0 || action >= ActionCount || block < 0 || block >= Profile::kKeyBlocks) return 0;
    return kBlockKeys[block][action];
}

// Indexes 3 and up fall back to block 0; for example, index 4 with ActionLeft gives Dik::Left.
uint32_t Profile::DefaultKey(uint32_t index, int action) {
    return BlockKey(index < static_cast<uint32_t>(Profile::kKeyBlocks) ? static_cast<int>(index) : 0, action);
}

// Ids are 6 per index plus the action, so index 2 with ActionPrimary gets id 16; the last argument
// puts the trigger in group forIndex.
std::unique_ptr<Orvel::InputTrigger> Profile::MakeTrigger(uint32_t forIndex, int action) {
    // The profile keeps its bindings under "ctrl_<p>_<action>" itself, so the
    // trigger has no settings key of its own.
    auto t = std::make_unique<Orvel::InputTrigger>(static_cast<int>(6 * forIndex) + action, "", kActionLabels[action],
                                                   forIndex);
    t->noRepeat = action == ActionPrimary || action == ActionSecondary;
    return t;
}

Profile::Profile(uint32_t p, Orvel::Input& mapper, const Orvel::Settings* stored, int keyBlock)
    : inputMapper(&mapper), index(p) {
    Orvel::StringDynA key;
    for (int i = 0; i < ActionCount; ++i) {
        std::unique_ptr<Orvel::InputTrigger> fresh = MakeTrigger(p, i);
        // An explicit keyBlock wins over the block derived from the index.
        fresh->binding.SetKey(keyBlock >= 0 ? BlockKey(keyBlock, i) : DefaultKey(p, i));
        Orvel::InputTrigger* t = mapper.AddTrigger(std::move(fresh));
        triggers[i] = t;
        // When the layer does not take the trigger, the slot stays null, and every other method
        // skips null slots.
        if (!t) continue;
        t->noRepeat = i == ActionPrimary || i == ActionSecondary;
        if (!stored) continue;
        // For p = 1 and ActionUp this reads "ctrl_1_Up".
        key.Format("ctrl_%u_%s", p, kActionNames[i]);
        const Orvel::StringDynA& text = stored->Get(key.CStr());
        // Nothing stored keeps the default key; a damaged text leaves the action unbound.
        if (!text.IsEmpty()) t->binding.Parse(text.CStr());
    }
    if (!stored) return;
    key.Format("ctrl_%u_%s", p, "name");
    name = stored->Get(key.CStr());
}

// Each pointer is nulled after removal, so nothing can use a trigger the layer has already
// dropped.
Profile::~Profile() {
    for (Orvel::InputTrigger*& t : triggers) {
        if (t && inputMapper) inputMapper->RemoveTrigger(t);
        t = nullptr;
    }
}

void Profile::BindController(uint32_t deviceId, uint32_t controller, bool padLayout) {
    // Direction bits up 1, down 2, left 4, right 8, in the order of the actions; then buttons 0 and 1.
    static const uint32_t kCodes[ActionCount] = {1, 2, 4, 8, 1u << 0, 1u << 1};
    for (int i = 0; i < ActionCount; ++i) {
        if (!triggers[i]) continue;
        Orvel::InputBinding& b = triggers[i]->binding;
        b.Clear();
        b.code = kCodes[i];
        // The first four actions (below ActionPrimary = 4) are directions; the last two are
        // buttons.
        b.source = i < ActionPrimary ? Orvel::InputSourceDirection : Orvel::InputSourceButton;
        b.deviceId = deviceId;
        // Fills b.name with the controller's name for this direction or button, shaped by
        // padLayout.
        Orvel::InputPump::ControllerBindingName(controller, b.source, b.code, padLayout, b.name);
    }
}

// Only direction or button bindings count; a key binding with the same deviceId does not.
bool Profile::UsesController(uint32_t deviceId) const {
    for (const Orvel::InputTrigger* t : triggers)
        if (t && t->binding.source != Orvel::InputSourceKey && t->binding.deviceId == deviceId) return true;
    return false;
}

// Without a mapper the triggers cannot be re-added, so the index is left unchanged as well.
void Profile::Reindex(uint32_t newIndex) {
    if (newIndex == index || !inputMapper) return;
    for (int i = 0; i < ActionCount; ++i) {
        Orvel::InputTrigger* old = triggers[i];
        std::unique_ptr<Orvel::InputTrigger> fresh = MakeTrigger(newIndex, i);
        if (old) fresh->binding = old->binding;
        if (old) inputMapper->RemoveTrigger(old);
        triggers[i] = nullptr;
        // An empty binding stays empty: it was left unbound on purpose.
        const bool unbound = fresh->binding.IsEmpty();
        // This is checked before the add, while the new trigger is not yet in the layer.
        const bool idFree = inputMapper->FindTrigger(fresh->id) == nullptr;
        Orvel::InputTrigger* t = inputMapper->AddTrigger(std::move(fresh));
        if (t && idFree && unbound) t->binding.Clear();
        triggers[i] = t;
    }
    index = newIndex;
}

ProfileInput Profile::ReadInput() {
    input.bits = 0;
    const uint32_t hUp = HeldFor(triggers[ActionUp]);
    const uint32_t hDown = HeldFor(triggers[ActionDown]);
    const uint32_t hLeft = HeldFor(triggers[ActionLeft]);
    const uint32_t hRight = HeldFor(triggers[ActionRight]);

    uint32_t hv = kNotPressed;
    // Equal held counts favour Down, and unpressed is kNotPressed. Example: Up held 5 frames and
    // Down held 2 gives 5 >= 2, so Down wins. With only Up pressed, hUp < kNotPressed, so Up wins.
    const bool downWins = hUp >= hDown;
    if ((downWins ? hDown : hUp) != kNotPressed) {
        input.bits |= downWins ? InputDown : InputUp;
        hv = downWins ? hDown : hUp;
        input.verticalLast = 1;
    }
    const bool rightWins = hLeft >= hRight;
    const uint32_t hh = rightWins ? hRight : hLeft;
    if (hh != kNotPressed) {
        input.bits |= rightWins ? InputRight : InputLeft;
        // Here hv > hh means the vertical direction has been held longer, so the horizontal one
        // came later; a tie keeps verticalLast at 1. With no direction pressed, verticalLast keeps
        // last frame's value, because only bits is reset.
        if (hv > hh) input.verticalLast = 0;
    }
    const Orvel::InputTrigger* primary = triggers[ActionPrimary];
    const Orvel::InputTrigger* secondary = triggers[ActionSecondary];
    if (primary && primary->IsPressed()) input.bits |= InputPrimary;
    if (secondary && secondary->IsPressed()) input.bits |= InputSecondary;
    if (primary && primary->IsHeld()) input.bits |= InputPrimaryHeld;
    return input;
}

void Profile::Save(uint32_t p, Orvel::Settings& settings) const {
    Orvel::StringDynA key, text;
    key.Format("ctrl_%u_%s", p, "name");
    // The key is registered with an empty default before each Set.
    settings.Register(key.CStr(), "", true);
    settings.Set(key.CStr(), name.CStr());
    for (int i = 0; i < ActionCount; ++i) {
        key.Format("ctrl_%u_%s", p, kActionNames[i]);
        text.Clear();
        // A missing trigger is saved as empty text.
        if (triggers[i]) triggers[i]->binding.Format(text);
        settings.Register(key.CStr(), "", true);
        settings.Set(key.CStr(), text.CStr());
    }
}

const Profile::AutoName Profile::kAutoNames[kAutoNameCount] = {
    {"Profile %u", "controls_unnamed"},
    {"Keys %u", "player_select_keys"},
    {"Pad %u", "player_select_pad"},
};

Orvel::StringDynA Profile::Shown(const char* stored) {
    Orvel::StringDynA shown(stored ? stored : "");
    if (!stored) return shown;
    for (const AutoName& a : kAutoNames) {
        // The part before the number, then only digits (a number that fits).
        const char* mark = std::strstr(a.stored, "%u");
        const size_t prefix = mark ? static_cast<size_t>(mark - a.stored) : 0;
        if (!mark || std::strncmp(stored, a.stored, prefix) != 0) continue;
        const char* digits = stored + prefix;
        const size_t n = std::strspn(digits, "0123456789");
        if (n == 0 || n > 4 || digits[n] != 0 || digits[0] == '0') continue;
        // The stored English format is passed along with the locale key and "u".
        shown.Format(Orvel::LocaleManager::Instance().FormatText(a.key, "u", a.stored),
                     static_cast<unsigned>(std::strtoul(digits, nullptr, 10)));
        return shown;
    }
    return shown;
}

Orvel::StringDynA Profile::ShownName() const {
    Orvel::StringDynA shown;
    if (!name.IsEmpty())
        shown = Shown(name.CStr());
    else
        shown.Format(Orvel::LocaleManager::Instance().FormatText("controls_unnamed", "u", "Profile %u"), index + 1);
    return shown;
}

void Profile::ToLayout(Orvel::Layout& layout, bool editingName) {
    // While the name is being edited, the layout's text is the source and is copied into the name;
    // otherwise the name is written out to the layout.
    if (editingName) {
        name = layout.GetVariable("profile");
    } else {
        layout.SetVariableText("profile", name.CStr());
    }
    char shown[Orvel::InputBinding::kNameSize];
    for (int i = 0; i < ActionCount; ++i) {
        // Reset for each action, so a missing trigger shows empty text instead of the previous
        // action's name.
        shown[0] = 0;
        if (triggers[i]) triggers[i]->binding.DisplayName(shown);
        layout.SetVariableText(kActionNames[i], shown);
    }
}

}  // namespace GAME
