#pragma once
// The protected-text envelope data files may be stored in: the scrambled bytes
// (0x00 and 0xFF escaped), an 8-digit hexadecimal check value and the mark
// "OVTXT1++", or "OVTXT1+-" when the payload was block-compressed first. It
// hides the text from casual reading and detects damage; it is not encryption.
#include "TString.h"

namespace Orvel {

// Replaces text by its envelope, compressing it first when asked.
void Protect(StringDynA& text, bool compress);

// Replaces an envelope by the text it holds. A text without the mark is plain
// and stays as it is (true). A damaged envelope gives false and leaves the text
// unchanged.
bool Unprotect(StringDynA& text);

}  // namespace Orvel
