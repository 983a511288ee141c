// The script runtime's registries live in the script manager (ScriptManager.h). This header only forwards
// to it for the files that still include it by its former name.
#pragma once

#include "engine/script/ScriptManager.h"
