#pragma once
// Hands the manager one object of every top-level screen. The order matters:
// the first one (the asset preparation) is the first screen shown, and Init
// and Shutdown reach the screens in this order.
namespace Orvel {
class GameManager;
}

namespace GAME {

// The profiles and the input triggers they registered are saved and
// released by the manager's input mapper when the program saves and quits.
void RegisterGameStates(Orvel::GameManager& manager);

}  // namespace GAME
