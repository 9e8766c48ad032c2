#include "GameState.h"

#include <memory>

#include "FrameInput.h"
#include "GameManager.h"
#include "Layout.h"
#include "Tutorials.h"
#include "engine/core/Resources.h"
#include "engine/core/Settings.h"

namespace Orvel {

namespace {
const NameId kFinished = HashName("finished");
}

GameState::GameState(uint32_t i)
    : manager(GameManager::Instance()), settings(&manager->GetSettings()), subStates(this), id(i) {}

GameState::~GameState() { DeleteLayouts(); }

GameStates& GameState::Level() const {
    if (parent) return parent->subStates;
    return *manager;
}

Layout* GameState::GetLayout(int slot) const { return slot >= 0 && slot < LayoutSlotCount ? layouts[slot] : nullptr; }

int GameState::LayoutFinished(int slot) const { return slot >= 0 && slot < LayoutSlotCount ? layoutFinished[slot] : 1; }

void GameState::SetLayout(int slot, std::unique_ptr<Layout> layout) {
    if (slot < 0 || slot >= LayoutSlotCount) return;
    layouts.owned[slot] = std::move(layout);
    layoutFinished[slot] = 1;
}

std::unique_ptr<Layout> GameState::TakeLayout(int slot) {
    if (slot < 0 || slot >= LayoutSlotCount) return nullptr;
    layoutFinished[slot] = 1;
    return std::move(layouts.owned[slot]);
}

void GameState::DeleteLayouts() {
    for (int slot = 0; slot < LayoutSlotCount; ++slot) {
        layouts.owned[slot].reset();
        layoutFinished[slot] = 1;
    }
}

void GameState::StartLayout(int slot) {
    Layout* l = GetLayout(slot);
    if (!l) return;
    l->Start();
    layoutFinished[slot] = 0;
    // A transition whose file could not be read has nothing that would ever
    // report its end; it counts as finished at once instead of holding the
    // screen (and every switch away from it) forever.
    if ((slot == LayoutEnter || slot == LayoutExit) && !l->IsLoaded()) layoutFinished[slot] = 1;
}

void GameState::DrawTransitions() {
    static const int kSlots[] = {LayoutEnter, LayoutExit};
    for (int slot : kSlots) {
        Layout* l = layouts[slot];
        if (!l || layoutFinished[slot] != 0) continue;
        const int finished = l->VariableInt(kFinished);
        if (finished != 0) layoutFinished[slot] = finished;
        // Drawn once more in the frame in which it finishes.
        l->Draw();
        if (layoutFinished[slot] != 0) finishedMask |= 1 << slot;
    }
    finishedMask &= ~(1 << LayoutExit);
}

bool GameState::Enter() { return true; }

void GameState::Leave() {
    subStates.LeaveCurrent();
    DeleteLayouts();
}

void GameState::Update() {
    // An entry animation finished: what the screen before needed and this one
    // does not is let go now.
    if (finishedMask != 0) {
        Resources::Instance().ReleaseUnused();
        finishedMask = 0;
    }
    // The layouts see the frame's navigation code, pointers, wheel and typed
    // text, none of it while the guided binding's overlay or a tutorial
    // window is on screen.
    LayoutInput frameInput;
    LayoutInput* input = nullptr;
    FrameInput* mapper = manager->Input();
    if (!(mapper && mapper->OverlayActive()) && !manager->GetTutorials().IsShowing()) {
        frameInput.nav = manager->FrameNavCode();
        frameInput.anyHeld = manager->InputActivity();
        if (mapper) mapper->FillLayoutInput(frameInput);
        frameInput.typed = manager->TypedText();
        input = &frameInput;
    }
    static const int kOrder[] = {LayoutEnter, LayoutExit, LayoutMain, LayoutBackground, LayoutOverlay};
    for (int slot : kOrder) {
        Layout* l = layouts[slot];
        if (!l || layoutFinished[slot] != 0 || l->VariableInt(kFinished) != 0) continue;
        l->Update(dt, input);
        // A message box's entry animation keeps the input from the screen below it.
        if (slot == LayoutEnter && parent) input = nullptr;
    }
    if (Layout* main = layouts[LayoutMain]) {
        float fade = 1.0f;
        if (layouts[LayoutEnter] && layoutFinished[LayoutEnter] == 0)
            fade = layouts[LayoutEnter]->Fade();
        else if (layouts[LayoutExit] && layoutFinished[LayoutExit] == 0)
            fade = layouts[LayoutExit]->Fade();
        main->SetFade(fade);
        if (layouts[LayoutBackground]) layouts[LayoutBackground]->SetFade(fade);
        if (layouts[LayoutOverlay]) layouts[LayoutOverlay]->SetFade(fade);
    }
}

void GameState::Draw() {
    bool drawn = true;
    if (Layout* bg = layouts[LayoutBackground]) drawn = bg->Draw();
    if (drawn) DrawAfterBackground();
    bool mainDrawn = true;
    if (Layout* main = layouts[LayoutMain]) {
        mainDrawn = main->Draw();
        if (mainDrawn) DrawAfterMain();
    } else {
        DrawAfterMain();
    }
    bool overlayDrawn = false;
    if (Layout* overlay = layouts[LayoutOverlay]) overlayDrawn = overlay->Draw();
    if ((mainDrawn || overlayDrawn) && subStates.Current()) subStates.Draw();
    // The guided binding's overlay and then the tutorial window cover every screen.
    if (!parent) {
        if (manager->Input()) manager->Input()->DrawOverlay();
        manager->GetTutorials().Draw();
    }
    DrawTransitions();
}

void GameState::DrawAfterBackground() {}
void GameState::DrawAfterMain() {}

void GameState::Resize(int width, int height, float displayAspect, float pixelScale) {
    if (GameState* sub = subStates.Current()) sub->Resize(width, height, displayAspect, pixelScale);
}

void GameState::SubStateEntered(GameState*) {}

void GameState::Suspend() {
    if (GameState* sub = subStates.Current()) sub->Suspend();
}

void GameState::Resume() {
    if (GameState* sub = subStates.Current()) sub->Resume();
}

bool GameState::Navigate(NavCode) { return false; }

void GameState::ReloadLayouts(bool keepState) {
    for (int slot = 0; slot < LayoutSlotCount; ++slot) {
        std::unique_ptr<Layout>& l = layouts.owned[slot];
        if (l) l = l->Reload(keepState);
    }
    if (GameState* sub = subStates.Current()) sub->ReloadLayouts(keepState);
}

bool GameState::CanSwitchTo(int) { return true; }
void GameState::Init() {}
void GameState::Shutdown() {}
bool GameState::AllowSubStateSwitch(int) { return true; }

void GameState::FullscreenChanged(bool fullscreen) {
    if (GameState* sub = subStates.Current()) sub->FullscreenChanged(fullscreen);
}

}  // namespace Orvel
