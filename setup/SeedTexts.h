#pragma once
// The seed texts a new practice's database starts with: core's own (field
// definitions and widths) and the default print settings.

#include "core/data/InitialDatabase.h"

namespace quenlar {

SeedTexts defaultSeedTexts();

} // namespace quenlar
