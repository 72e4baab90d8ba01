#pragma once
// The shared helper unit: parameter texts and lists, text and number helpers,
// dates and eras, files, folders, network and shell.

#include "core/helpers/ParamText.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/TextHelpers.h"
