#pragma once
// The text of res/locale_en.xml as it was when the program was built: the
// English texts the screens fall back to when the file itself is missing or
// damaged (Orvel::LocaleManager::SetBuiltInEnglish).

namespace GAME {

extern const char kBuiltInEnglish[];

}  // namespace GAME
