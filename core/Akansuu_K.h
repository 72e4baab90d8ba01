#pragma once
// The shared helper unit: parameter texts and lists, text and number helpers,
// dates and eras, files, folders, network and shell.

#include "core/akansuu/ParamText.h"
#include "core/akansuu/Dates.h"
#include "core/akansuu/Files.h"
#include "core/akansuu/TextHelpers.h"
