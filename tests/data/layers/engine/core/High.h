#pragma once
// A header of the lowest layer that includes from a layer above it.
#include "game/match/Match.h"
