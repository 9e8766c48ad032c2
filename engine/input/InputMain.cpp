#include "Input.h"

#include <memory>
#include "engine/app/GameManager.h"

namespace Orvel {

Input* Input::Main() {
    GameManager* manager = GameManager::Instance();
    // The manager owns the mapper and deletes it with itself; a fresh manager gets a fresh one.
    if (Input* existing = dynamic_cast<Input*>(manager->Input())) return existing;
    auto made = std::make_unique<Input>(manager->GetSettings());
    Input* created = made.get();
    manager->AttachInput(std::move(made));
    return created;
}

}  // namespace Orvel
