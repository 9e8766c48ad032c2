#pragma once
// A header of the lowest layer that includes only its own layer.
#include "engine/core/High.h"
